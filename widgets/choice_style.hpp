// The look of the window's check boxes and radio buttons: the indicator filled CARD,
// its mark in the label's colour, no focus ring (focus from the keyboard rims the
// indicator in ACCENT), on top of the Fusion style for everything else.
#pragma once

#include <QProxyStyle>

namespace vellumo {

class ChoiceStyle : public QProxyStyle {
  Q_OBJECT

 public:
  ChoiceStyle();
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
};

// One shared instance for every check box and radio button of the application.
QStyle* choice_style();

}  // namespace vellumo
