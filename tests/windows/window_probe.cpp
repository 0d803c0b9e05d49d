// Looks at the windows of another program, as the window tests need to: every visible
// top-level window with its class, caption, frame, client size, styles and the thread's
// focus, and each child control with its class, text, place in the client area,
// visibility, styles, user data, for a combo box the entries of its list, and for a button
// its state (BM_GETSTATE: pushed while a held Space presses it). One JSON document on
// standard output (UTF-8), with what could not be read of a window that is still there
// listed as "problems".
//
// window_probe            all visible top-level windows but the probe's own
// window_probe CLASS      only those of that window class
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length,
                      nullptr, nullptr);
  return out;
}

std::string Json(const std::wstring& text) {
  std::string out = "\"";
  for (char c : Utf8(text)) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// What could not be read, for standard error.
std::vector<std::string> Problems;

void Problem(const char* what, HWND window) {
  // A window that went meanwhile (a dialog closing) is no problem: it is simply not listed
  // again by the next probe.
  if (!IsWindow(window)) return;
  char line[160];
  std::snprintf(line, sizeof line, "%s of window %p failed: error %lu", what,
                static_cast<void*>(window), GetLastError());
  Problems.push_back(line);
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// The text of a window of another process: WM_GETTEXT crosses processes, GetWindowText
// does not for controls.
std::wstring TextOf(HWND window) {
  const LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const LRESULT got =
      SendMessageW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
  return text;
}

// The entries of a combo box's list (CB_GETLBTEXT crosses processes), as a JSON array;
// an empty one for any other control.
std::string ItemsOf(HWND window) {
  std::string out = "[";
  if (ClassOf(window) == L"ComboBox") {
    const LRESULT count = SendMessageW(window, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
      const LRESULT length = SendMessageW(window, CB_GETLBTEXTLEN, i, 0);
      if (length < 0) break;
      std::wstring item(static_cast<std::size_t>(length) + 1, L'\0');
      const LRESULT got =
          SendMessageW(window, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(item.data()));
      item.resize(static_cast<std::size_t>(got > 0 ? got : 0));
      out += (i > 0 ? ", " : "") + Json(item);
    }
  }
  return out + "]";
}

std::string Rect(const RECT& r) {
  char out[96];
  std::snprintf(out, sizeof out, "[%ld, %ld, %ld, %ld]", r.left, r.top, r.right - r.left,
                r.bottom - r.top);
  return out;
}

std::string Hex(LONG_PTR value) {
  char out[32];
  std::snprintf(out, sizeof out, "\"0x%08lx\"", static_cast<unsigned long>(value));
  return out;
}

struct Children {
  HWND parent;
  std::vector<HWND> list;
};

BOOL CALLBACK CollectChild(HWND child, LPARAM context) {
  auto* children = reinterpret_cast<Children*>(context);
  if (GetParent(child) == children->parent) children->list.push_back(child);
  return TRUE;
}

struct Tops {
  std::wstring wantedClass;
  std::vector<HWND> list;
};

BOOL CALLBACK CollectTop(HWND window, LPARAM context) {
  auto* tops = reinterpret_cast<Tops*>(context);
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process == GetCurrentProcessId() || !IsWindowVisible(window)) return TRUE;
  if (!tops->wantedClass.empty() && ClassOf(window) != tops->wantedClass) return TRUE;
  tops->list.push_back(window);
  return TRUE;
}

void Describe(HWND window, bool last) {
  RECT frame{};
  GetWindowRect(window, &frame);
  RECT client{};
  GetClientRect(window, &client);
  const DWORD thread = GetWindowThreadProcessId(window, nullptr);
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  if (!GetGUIThreadInfo(thread, &gui)) Problem("GetGUIThreadInfo", window);

  std::printf("  {\"class\": %s, \"caption\": %s, \"frame\": %s, \"client\": %s,\n",
              Json(ClassOf(window)).c_str(), Json(TextOf(window)).c_str(), Rect(frame).c_str(),
              Rect(client).c_str());
  std::printf("   \"style\": %s, \"exstyle\": %s, \"enabled\": %s, \"active\": %s,\n",
              Hex(GetWindowLongPtrW(window, GWL_STYLE)).c_str(),
              Hex(GetWindowLongPtrW(window, GWL_EXSTYLE)).c_str(),
              IsWindowEnabled(window) ? "true" : "false",
              gui.hwndActive == window ? "true" : "false");
  std::printf("   \"focus\": %d, \"children\": [\n",
              gui.hwndFocus != nullptr && GetParent(gui.hwndFocus) == window
                  ? GetDlgCtrlID(gui.hwndFocus)
                  : -1);
  Children children{window, {}};
  EnumChildWindows(window, CollectChild, reinterpret_cast<LPARAM>(&children));
  for (std::size_t i = 0; i < children.list.size(); ++i) {
    HWND child = children.list[i];
    RECT place{};
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
    const std::wstring childClass = ClassOf(child);
    const long long state = childClass == L"Button" ? SendMessageW(child, BM_GETSTATE, 0, 0) : 0;
    std::printf(
        "    {\"class\": %s, \"id\": %d, \"text\": %s, \"place\": %s, \"visible\": %s, "
        "\"style\": %s, \"exstyle\": %s, \"data\": %lld, \"items\": %s, \"state\": %lld}%s\n",
        Json(childClass).c_str(), GetDlgCtrlID(child), Json(TextOf(child)).c_str(),
        Rect(place).c_str(), IsWindowVisible(child) ? "true" : "false",
        Hex(GetWindowLongPtrW(child, GWL_STYLE)).c_str(),
        Hex(GetWindowLongPtrW(child, GWL_EXSTYLE)).c_str(),
        static_cast<long long>(GetWindowLongPtrW(child, GWLP_USERDATA)), ItemsOf(child).c_str(),
        state, i + 1 < children.list.size() ? "," : "");
  }
  std::printf("  ]}%s\n", last ? "" : ",");
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  Tops tops{argc > 1 ? argv[1] : L"", {}};
  if (!EnumWindows(CollectTop, reinterpret_cast<LPARAM>(&tops))) {
    char line[80];
    std::snprintf(line, sizeof line, "EnumWindows failed: error %lu", GetLastError());
    Problems.push_back(line);
  }
  std::printf("{\"windows\": [\n");
  for (std::size_t i = 0; i < tops.list.size(); ++i)
    Describe(tops.list[i], i + 1 == tops.list.size());
  std::printf("], \"problems\": [");
  for (std::size_t i = 0; i < Problems.size(); ++i)
    std::printf("%s\"%s\"", i == 0 ? "" : ", ", Problems[i].c_str());
  std::printf("]}\n");
  return 0;
}
