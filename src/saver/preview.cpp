// The preview: a child window inside the applet's window, with a message loop of its own.
#include "platform/Platform.h"
#include "saver/SSaver.h"
#include "saver/internal.h"

namespace velmora {
namespace {

QscrData* g_previewData = nullptr;

// The preview window's procedure; it finds its record through the process-wide reference.
class ScrPreviewWndProc : public PreviewWindowProc {
 public:
  bool Handle(WindowId, PreviewMessage message, Canvas* paint) override {
    switch (message) {
      case PreviewMessage::Destroy:
      case PreviewMessage::Close:  // the window is not destroyed here
        Gui().PostQuit();
        return true;
      case PreviewMessage::Paint:
        if (g_previewData != nullptr) {
          g_previewData->PaintDC = paint;
          if (g_previewData->OnPreviewPaint != nullptr) {
            g_previewData->OnPreviewPaint(*g_previewData);
          } else if (paint != nullptr) {
            paint->FillRect(Rect{0, 0, g_previewData->PreviewWidth, g_previewData->PreviewHeight}, Rgb(0, 0, 0));
          }
          g_previewData->PaintDC = nullptr;
        }
        return true;
      case PreviewMessage::Quit:
        return true;
      case PreviewMessage::Other:
        break;
    }
    return false;
  }
};

ScrPreviewWndProc g_proc;

}  // namespace

namespace detail {
void ResetPreviewForTests() { g_previewData = nullptr; }
}  // namespace detail

QscrData* ScrPreviewRecord() { return g_previewData; }

void ScrPreview(QscrData& data) {
  Gui().RegisterPreviewClass(g_proc);
  Rect r;
  if (Gui().GetWindowRect(data.ParentWindow, r)) {
    data.PreviewWidth = r.right - r.left;
    data.PreviewHeight = r.bottom - r.top;
  } else {
    // No such parent: no size, and no child can be made.
    data.PreviewWidth = 0;
    data.PreviewHeight = 0;
  }
  g_previewData = &data;
  data.PreviewWindow = Gui().CreatePreviewWindow(data.ParentWindow, data.PreviewWidth, data.PreviewHeight);
  bool ready = true;
  if (data.OnPreviewInit != nullptr) {
    try {
      data.OnPreviewInit(data);
    } catch (...) {
      // The preview lives inside another program's window: there is nobody to show the error
      // to, and a preview that cannot be set up must not linger. It ends as if its parent had
      // gone.
      ready = false;
    }
  }
  // Without its child window the loop would wait for a quit that nothing sends, and a
  // screen saver must not linger: the preview is over at once. So it is after a close request.
  if (ready && data.PreviewWindow != 0 && !data.EndRequested) Gui().RunPreviewLoop();
  if (data.OnPreviewDone != nullptr) data.OnPreviewDone(data);
  g_previewData = nullptr;
  Gui().UnregisterPreviewClass();
}

}  // namespace velmora
