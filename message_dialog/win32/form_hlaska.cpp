// The message dialog on Win32: its layout, filling it in by kind, the signs and the gauge
// painted with GDI, and the countdown.
#include "message_dialog/win32/form_hlaska.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "message_dialog/form_hlaska_layout.h"
#include "message_dialog/hlaska_signs.h"
#include "platform/screen_cursor.h"
#include "platform/win32/cursor_win32.h"
#include "platform/win32/guarded_win32.h"
#include "platform/win32/window_parts_win32.h"

TFormHlaska* FormHlaska = nullptr;

namespace {

namespace layout = form_hlaska_layout;
using platform::win32::WideFromCp1250;

constexpr wchar_t ClassName[] = L"TFormHlaska";
constexpr wchar_t PictureClass[] = L"HlaskaPicture";
constexpr wchar_t GaugeClass[] = L"HlaskaGauge";
constexpr UINT_PTR TimerHlaskaId = 1;

// A dialog frame with a title bar and nothing on it: no system menu, so no close box.
constexpr DWORD WindowStyle = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
constexpr DWORD WindowExStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;

COLORREF ColourRef(layout::Colour colour) { return RGB(colour.red, colour.green, colour.blue); }

// Laid out in pixels at 96 dots per inch and scaled as a whole by the screen's text size,
// as the main window is: at 150 % the dialog is as large beside it as at 100 %, as the
// system shows a program of its time that knows nothing of dots per inch.
// The system's dots per inch, read once as the dialog is made (as the main window reads
// them), for its layout and its painting.
int DialogPixelsPerInch = 96;

int Scaled(int pixels) { return platform::win32::ScaledPixels(pixels, DialogPixelsPerInch); }

// A picture: which sign, in which colour, on the silver ground.
struct Picture {
  const HlaskaSign* sign;
  layout::Colour colour;
};

void PaintPicture(HWND window, const Picture& picture) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  const auto rgb = [](layout::Colour c) -> std::uint32_t {
    return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
  };
  std::vector<std::uint32_t> pixels(HlaskaSign::Width * HlaskaSign::Height);
  for (int y = 0; y < HlaskaSign::Height; ++y)
    for (int x = 0; x < HlaskaSign::Width; ++x)
      pixels[static_cast<std::size_t>(y * HlaskaSign::Width + x)] =
          picture.sign->At(x, y) ? rgb(picture.colour) : rgb(layout::Silver);
  BITMAPINFO bitmap{};
  bitmap.bmiHeader.biSize = sizeof bitmap.bmiHeader;
  bitmap.bmiHeader.biWidth = HlaskaSign::Width;
  bitmap.bmiHeader.biHeight = -HlaskaSign::Height;  // rows from the top
  bitmap.bmiHeader.biPlanes = 1;
  bitmap.bmiHeader.biBitCount = 32;
  bitmap.bmiHeader.biCompression = BI_RGB;
  // Stretched pixel for pixel to the picture's scaled place.
  RECT whole;
  GetClientRect(window, &whole);
  StretchDIBits(dc, 0, 0, whole.right, whole.bottom, 0, 0, HlaskaSign::Width, HlaskaSign::Height,
                pixels.data(), &bitmap, DIB_RGB_COLORS, SRCCOPY);
  EndPaint(window, &paint);
}

LRESULT CALLBACK PictureProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE)
    SetWindowLongPtrW(
        window, GWLP_USERDATA,
        reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams));
  const auto* picture = reinterpret_cast<const Picture*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message == WM_PAINT && picture != nullptr) {
    PaintPicture(window, *picture);
    return 0;
  }
  if (message == WM_ERASEBKGND) return TRUE;  // the picture covers all of it
  return DefWindowProcW(window, message, wParam, lParam);
}

// The gauge keeps its value, 0 to HlaskaGaugeFull, in the window's user data.
void PaintGauge(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  RECT whole;
  GetClientRect(window, &whole);
  const int value = static_cast<int>(GetWindowLongPtrW(window, GWLP_USERDATA));
  const auto fill = [dc](RECT area, layout::Colour colour) {
    HBRUSH brush = CreateSolidBrush(ColourRef(colour));
    FillRect(dc, &area, brush);
    DeleteObject(brush);
  };
  fill(whole, layout::GaugeFrame);
  const int frame = Scaled(layout::GaugeFrameWidth);
  RECT inner{whole.left + frame, whole.top + frame, whole.right - frame, whole.bottom - frame};
  const int filled = layout::GaugeFilledWidth(inner.right - inner.left, value);
  fill(RECT{inner.left, inner.top, inner.left + filled, inner.bottom}, layout::GaugeFilled);
  fill(RECT{inner.left + filled, inner.top, inner.right, inner.bottom}, layout::GaugeEmpty);
  EndPaint(window, &paint);
}

LRESULT CALLBACK GaugeProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PaintGauge(window);
    return 0;
  }
  if (message == WM_ERASEBKGND) return TRUE;
  return DefWindowProcW(window, message, wParam, lParam);
}

void SetGauge(HWND gauge, int value) {
  SetWindowLongPtrW(gauge, GWLP_USERDATA, value);
  InvalidateRect(gauge, nullptr, FALSE);
}

void RegisterClasses(WNDPROC dialogProcedure, HBRUSH background) {
  static const bool registered = [&] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);

    windowClass.lpfnWndProc = dialogProcedure;
    windowClass.hbrBackground = background;
    windowClass.lpszClassName = ClassName;
    bool all = RegisterClassExW(&windowClass) != 0;

    windowClass.lpfnWndProc = PictureProcedure;
    windowClass.hbrBackground = nullptr;
    windowClass.lpszClassName = PictureClass;
    all = RegisterClassExW(&windowClass) != 0 && all;

    windowClass.lpfnWndProc = GaugeProcedure;
    windowClass.lpszClassName = GaugeClass;
    return RegisterClassExW(&windowClass) != 0 && all;
  }();
  (void)registered;
}

// The two pictures, for the life of the program.
const Picture QuestionPicture{&HlaskaQuestionSign(), layout::QuestionColour};
const Picture ExclamationPicture{&HlaskaExclamationSign(), layout::ExclamationColour};

HWND MakePicture(HWND parent, const Picture& picture, layout::Place place) {
  return CreateWindowExW(0, PictureClass, L"", WS_CHILD | WS_VISIBLE, Scaled(place.left),
                         Scaled(place.top), Scaled(place.width), Scaled(place.height), parent,
                         nullptr, GetModuleHandleW(nullptr), const_cast<Picture*>(&picture));
}

void SetShown(HWND control, bool shown) { ShowWindow(control, shown ? SW_SHOWNA : SW_HIDE); }

}  // namespace

TFormHlaska::TFormHlaska(HWND owner) {
  DialogPixelsPerInch = platform::win32::ScreenPixelsPerInch();
  silver_ = CreateSolidBrush(ColourRef(layout::Silver));
  RegisterClasses(&platform::win32::FormProcedure<TFormHlaska>, silver_);

  RECT frame{0, 0, Scaled(layout::ClientWidth), Scaled(layout::ClientHeight)};
  AdjustWindowRectEx(&frame, WindowStyle, FALSE, WindowExStyle);
  window_ =
      CreateWindowExW(WindowExStyle, ClassName, WideFromCp1250(layout::PlaceholderCaption).c_str(),
                      WindowStyle, 0, 0, frame.right - frame.left, frame.bottom - frame.top, owner,
                      nullptr, GetModuleHandleW(nullptr), this);
  if (window_ == nullptr) throw std::runtime_error("the message dialog cannot be created");

  font_ = platform::win32::MakeDialogFont(layout::FontFace, Scaled(layout::FontPixels),
                                          EASTEUROPE_CHARSET);
  const auto place = [](HWND control, layout::Place at) {
    MoveWindow(control, Scaled(at.left), Scaled(at.top), Scaled(at.width), Scaled(at.height),
               FALSE);
  };

  LabelCo =
      platform::win32::MakeControl(window_, L"STATIC", WideFromCp1250(layout::PlaceholderText),
                                   SS_CENTER, 0, 0, 0, 0, 0, 0, font_);
  place(LabelCo, layout::LabelCo);
  ImageVyk2 = MakePicture(window_, ExclamationPicture, layout::PictureRight);
  ImageVyk1 = MakePicture(window_, ExclamationPicture, layout::PictureLeft);
  ImageOt2 = MakePicture(window_, QuestionPicture, layout::PictureRight);
  ImageOt1 = MakePicture(window_, QuestionPicture, layout::PictureLeft);
  GaugeHlaska = CreateWindowExW(0, GaugeClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, window_,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  place(GaugeHlaska, layout::Gauge);

  // The buttons last and in tab order, which the dialog keyboard follows; each button's
  // identifier is its modal result, so the Escape key's IDCANCEL meets none of them.
  HWND* buttons[layout::ButtonCount] = {&ButtonAno, &ButtonOk, &ButtonNe};
  for (int index = 0; index < layout::ButtonCount; ++index) {
    const layout::Button& button = layout::Buttons[index];
    *buttons[index] = platform::win32::MakeControl(
        window_, L"BUTTON", WideFromCp1250(button.text), WS_TABSTOP | BS_PUSHBUTTON | BS_NOTIFY, 0,
        Scaled(button.place.left), Scaled(button.place.top), Scaled(button.place.width),
        Scaled(button.place.height), button.result, font_);
  }
}

TFormHlaska::~TFormHlaska() {
  if (window_ != nullptr && IsWindow(window_)) {
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
  }
  if (font_ != nullptr) DeleteObject(font_);
  // The brush stays: the registered window class paints with it for the program's life.
}

int TFormHlaska::ShowMessage(const std::wstring& text, std::uint8_t kind) {
  SetWindowTextW(LabelCo, text.c_str());
  const HlaskaLook look = HlaskaLookFor(kind);
  SetWindowTextW(window_, WideFromCp1250(look.caption).c_str());

  SetShown(ButtonAno, look.showYes);
  SetShown(ButtonOk, look.showOk);
  SetShown(ButtonNe, look.showNo);
  SetShown(ImageOt1, look.showQuestionMarks);
  SetShown(ImageOt2, look.showQuestionMarks);
  SetShown(ImageVyk1, look.showExclamationMarks);
  SetShown(ImageVyk2, look.showExclamationMarks);
  // Both "&Ano" and "&OK" are default buttons; only the one that shows can take Return.
  keyboard_.defaultId = look.defaultResult;
  HWND defaultButton = GetDlgItem(window_, keyboard_.defaultId);
  keyboard_.lastFocus = defaultButton;
  for (HWND button : {ButtonAno, ButtonOk, ButtonNe})
    SendMessageW(button, BM_SETSTYLE, button == defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON,
                 TRUE);

  if (HlaskaAutoClose) {
    SetGauge(GaugeHlaska, HlaskaGaugeFull);
    SetShown(GaugeHlaska, true);
    SetTimer(window_, TimerHlaskaId, layout::TimerIntervalMs, nullptr);
    HlaskaCountdown = HlaskaCountdownStart;
  } else {
    SetShown(GaugeHlaska, false);
    KillTimer(window_, TimerHlaskaId);
  }

  // Callers show the dialog under the hourglass; the arrow shows while it is open and
  // stays after it closes.
  platform::SetScreenCursor(platform::ScreenCursor::Arrow);
  platform::win32::CentreOnScreen(window_);
  ended_ = false;
  result_ = HlaskaResultOk;
  platform::win32::RunModal(window_, defaultButton, ended_);
  KillTimer(window_, TimerHlaskaId);
  ended_ = true;
  return result_;
}

void TFormHlaska::TimerHlaskaTimer() {
  int gauge = 0;
  if (!HlaskaTick(gauge)) {
    SetGauge(GaugeHlaska, gauge);
    UpdateWindow(GaugeHlaska);  // at once, not when the queue is next empty
    return;
  }
  // A press does what the user's click does: the dialog ends with that button's result.
  HWND button = IsWindowVisible(ButtonNe) ? ButtonNe : ButtonOk;
  SendMessageW(window_, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED),
               reinterpret_cast<LPARAM>(button));
}

void TFormHlaska::End(int result) {
  // The countdown belongs to one showing; a hidden dialog has nothing to press.
  KillTimer(window_, TimerHlaskaId);
  result_ = result;
  ended_ = true;
  PostMessageW(window_, WM_NULL, 0, 0);  // the modal loop looks at `ended_` once it wakes
}

LRESULT TFormHlaska::WindowMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  if (keyboard_.Handle(window_, message, wParam, lParam, result)) return result;
  switch (message) {
    case WM_COMMAND: {
      const HWND control = reinterpret_cast<HWND>(lParam);
      if (HIWORD(wParam) == BN_CLICKED && control != nullptr && !ended_ &&
          (control == ButtonOk || control == ButtonAno || control == ButtonNe))
        End(GetDlgCtrlID(control));
      return 0;  // Escape's IDCANCEL and the rest: nothing
    }
    case WM_TIMER:
      if (wParam == TimerHlaskaId && !ended_) TimerHlaskaTimer();
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      SetBkColor(reinterpret_cast<HDC>(wParam), ColourRef(layout::Silver));
      return reinterpret_cast<LRESULT>(silver_);
    case WM_SETCURSOR:
      if (platform::win32::ApplyScreenCursor()) return TRUE;
      break;
    case WM_CLOSE:  // Alt+F4: only a button, or the countdown, ends the dialog
      return 0;
    default: break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

HlaskaPresenter InstallFormHlaskaPresenter() {
  return SetHlaskaPresenter([](const std::string& text, HlaskaKind kind) {
    if (FormHlaska == nullptr) return HlaskaResultOk;
    return FormHlaska->ShowMessage(WideFromCp1250(text), kind);
  });
}
