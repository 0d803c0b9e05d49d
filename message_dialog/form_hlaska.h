// TFormHlaska, the system's own modal message window, and the presenter that makes
// ShowHlaska show it.
#pragma once

#include <QDialog>
#include <QWidget>

#include <cstdint>

#include "message_dialog/hlaska.h"

class QLabel;
class QPushButton;
class QTimer;

// The countdown's thin bar: a one-pixel black frame, the share `value` of 0 to 100 of the
// inner width filled red from the left, the rest green; no text.
class HlaskaGauge : public QWidget {
 public:
  explicit HlaskaGauge(QWidget* parent);
  int value() const { return value_; }
  void setValue(int value);  // clamped to 0..100; schedules a repaint

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int value_ = 0;
};

class TFormHlaska : public QDialog {
 public:
  explicit TFormHlaska(QWidget* parent = nullptr);

  // Fills the dialog in for one message of the kind, shows it modally and returns the
  // result of the button that ended it: HlaskaResultOk, HlaskaResultYes or HlaskaResultNo.
  int ShowMessage(const QString& text, std::uint8_t kind);

  // One tick of the auto-close countdown: moves the gauge down, or, once the count is out,
  // presses "&Ne" when it shows and "&OK" otherwise.
  void TimerHlaskaTimer();

  // Escape and the window manager's close request do nothing: only a button, or the
  // countdown, ends the dialog.
  void reject() override;
  void done(int result) override;

  QPushButton* ButtonOk;
  QLabel* LabelCo;
  QLabel* ImageVyk2;
  QLabel* ImageVyk1;
  QLabel* ImageOt2;
  QLabel* ImageOt1;
  QPushButton* ButtonNe;
  QPushButton* ButtonAno;
  HlaskaGauge* GaugeHlaska;
  QTimer* TimerHlaska;

 protected:
  void showEvent(QShowEvent* event) override;
};

// The single instance: created hidden at start-up, after the main window.
extern TFormHlaska* FormHlaska;

// Makes ShowHlaska show its messages in FormHlaska (the core's Windows-1250 text decoded
// for the label). Without a FormHlaska a message goes nowhere and gives HlaskaResultOk.
// Returns the presenter installed before.
HlaskaPresenter InstallFormHlaskaPresenter();
