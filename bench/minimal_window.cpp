// The least a Qt program can do to put a window on the screen: the application object, one
// empty top-level widget of the main window's size, shown, and the event loop. The
// reference the windowed program's start, until its window is mapped, is measured against
// (tools/map_time.cpp).
#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.resize(487, 161);  // the main window's client area
  window.show();
  return application.exec();
}
