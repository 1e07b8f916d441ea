// The input gate of the GUI adapter, private to it. While the show runs, the input watch alone
// decides about keys and the mouse: Qt's input events are dropped, on the show window always,
// and in a menu or a box over it when they were made before it opened (Qt would hand them over
// late, when its loop runs next). A key held down repeats, and its repeats are no new keys.
#pragma once

#include <QObject>
#include <cstdint>
#include <map>

class QKeyEvent;

namespace velmora::x11 {

class XConnection;
struct GuiState;

class InputGate : public QObject {
 public:
  // Watches every event of the application from now on.
  InputGate(const GuiState& state, XConnection& x);
  ~InputGate() override;
  InputGate(const InputGate&) = delete;
  InputGate& operator=(const InputGate&) = delete;

  // A menu or a box runs its own loop: over the show, the events made from now on reach it.
  void BeginModal();
  // It closed. Over the show, returns true once the key that closed it is up again (waiting
  // at most a second), so that the input watch does not take it for a new key.
  bool EndModal();
  // Whether an input event from the X server must be dropped: always on the show window, and
  // in a menu or box over it when it was made before that opened.
  bool Drops(uint64_t timestamp) const;

  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  bool IsRepeat(const QKeyEvent& key);

  const GuiState& state_;
  XConnection& x_;
  bool modalOpen_ = false;
  uint32_t fence_ = 0;
  struct KeyState {
    quint64 pressedAt = 0;
    quint64 releasedAt = 0;
    bool down = false;
  };
  std::map<quint32, KeyState> keys_;
};

}  // namespace velmora::x11
