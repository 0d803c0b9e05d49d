// File drops through a subclass of the control that takes them.
#include "platform/win32/file_drop_win32.h"

#include <commctrl.h>
#include <shellapi.h>

#include "platform/win32/guarded_win32.h"

namespace platform::win32 {
namespace {

using DropHandler = std::function<void(const std::wstring&)>;

constexpr UINT_PTR DropSubclassId = 0x4C4F47;  // "LOG"

// The first call, without a buffer, gives the length without the closing null. A name of 10 units
// is read into 11 and cut back to 10.
std::wstring DroppedFile(HDROP drop, UINT index) {
  const UINT length = DragQueryFileW(drop, index, nullptr, 0);
  std::wstring name(length + 1, L'\0');
  DragQueryFileW(drop, index, name.data(), length + 1);
  name.resize(length);
  return name;
}

LRESULT CALLBACK DropProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                               DWORD_PTR data) {
  auto* handler = reinterpret_cast<DropHandler*>(data);
  switch (message) {
    case WM_DROPFILES:
      return Guarded([&]() -> LRESULT {
        auto drop = reinterpret_cast<HDROP>(wParam);
        // The index 0xFFFFFFFF asks for the number of files dropped, not for a name.
        const bool one = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0) == 1;
        const std::wstring name = one ? DroppedFile(drop, 0) : std::wstring();
        // Frees the drop's memory, so the name is copied out before; an exception from the handler
        // then finds the drop already released.
        DragFinish(drop);
        if (one) (*handler)(name);
        return 0;
      });
    case WM_NCDESTROY:
      RemoveWindowSubclass(control, DropProcedure, DropSubclassId);
      // No message follows WM_NCDESTROY, so nothing can reach the handler afterwards.
      delete handler;
      break;
    default: break;
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

void AcceptFileDrop(HWND control, std::function<void(const std::wstring&)> dropped) {
  auto* handler = new DropHandler(std::move(dropped));
  if (!SetWindowSubclass(control, DropProcedure, DropSubclassId,
                         reinterpret_cast<DWORD_PTR>(handler))) {
    // Without the subclass, no WM_NCDESTROY would come to DropProcedure to free the handler.
    delete handler;
    return;
  }
  DragAcceptFiles(control, TRUE);
}

}  // namespace platform::win32
