#include "platform/x11/InputGate.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QThread>

#include "platform/x11/GuiState.h"
#include "platform/x11/XConnection.h"

namespace velmora::x11 {
namespace {

// Longest wait for the keys that closed a menu or a box over the show to come up.
constexpr int kKeysUpWaitMs = 1000;

bool IsInputEvent(QEvent::Type type) {
  switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
      return true;
    default:
      return false;
  }
}

}  // namespace

InputGate::InputGate(const GuiState& state, XConnection& x) : state_(state), x_(x) { qApp->installEventFilter(this); }

InputGate::~InputGate() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
}

void InputGate::BeginModal() {
  if (state_.showLook) fence_ = x_.ServerTime();
  modalOpen_ = true;
}

bool InputGate::EndModal() {
  modalOpen_ = false;
  if (!state_.showLook) return false;
  // The key that chose an entry or closed a box is still down when the loop ends; the input
  // watch must not take it for a new key.
  QElapsedTimer waited;
  waited.start();
  while (x_.AnyKeyDown() && waited.elapsed() < kKeysUpWaitMs) QThread::msleep(10);
  return true;
}

bool InputGate::Drops(uint64_t timestamp) const {
  if (!modalOpen_) return true;
  // X server times wrap after 49 days: compare by difference. Events Qt makes up itself
  // carry no time and are kept.
  return timestamp != 0 && static_cast<int32_t>(static_cast<uint32_t>(timestamp) - fence_) < 0;
}

// A key held down (the Esc that opened the menu) repeats after a while: the repeats are no new
// keys. Qt does not always tell them: X reports a repeat either as a press of a key already
// down, or as a release and a press of the same time. So the keys are followed here.
bool InputGate::IsRepeat(const QKeyEvent& key) {
  if (key.isAutoRepeat()) return true;
  const quint64 time = key.timestamp();
  auto it = keys_.find(key.nativeScanCode());
  if (key.type() == QEvent::KeyRelease) {
    if (it != keys_.end()) {
      it->second.down = false;
      it->second.releasedAt = time;
    }
    return false;
  }
  if (it != keys_.end()) {
    KeyState& k = it->second;
    if (k.down && time != k.pressedAt) return true;
    if (!k.down && time == k.releasedAt) {
      k.down = true;
      return true;
    }
  }
  keys_[key.nativeScanCode()] = KeyState{time, 0, true};
  return false;
}

bool InputGate::eventFilter(QObject*, QEvent* event) {
  if (!state_.showLook || !IsInputEvent(event->type())) return false;
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsRepeat(*key)) return true;
  }
  return Drops(static_cast<QInputEvent*>(event)->timestamp());
}

}  // namespace velmora::x11
