#include "widgets/choice_style.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>

#include "base/constants.hpp"
#include "widgets/ui_style.hpp"

namespace vellumo {

ChoiceStyle::ChoiceStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

void ChoiceStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  if (element == PE_FrameFocusRect) return;  // no focus ring on these controls
  if (element != PE_IndicatorCheckBox && element != PE_IndicatorRadioButton)
    return QProxyStyle::drawPrimitive(element, option, painter, widget);
  const bool on = option->state & State_On;
  // Focus the keyboard brought shows quietly, as an accent rim on the indicator.
  const bool keyboard_focus = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
  const QColor mark = option->palette.color(QPalette::WindowText);
  const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(QPen(qcolor(keyboard_focus ? ACCENT : BORDER), 1));
  painter->setBrush(qcolor(CARD));
  if (element == PE_IndicatorRadioButton) {
    painter->drawEllipse(box);
    if (on) {
      painter->setPen(Qt::NoPen);
      painter->setBrush(mark);
      const double r = box.width() * 0.22;
      painter->drawEllipse(box.center(), r, r);
    }
  } else {
    painter->drawRect(box);
    if (on) {
      QPainterPath tick;
      tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
      tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
      tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.28);
      painter->setPen(QPen(mark, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      painter->setBrush(Qt::NoBrush);
      painter->drawPath(tick);
    }
  }
  painter->restore();
}

void ChoiceStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                              const QWidget* widget) const {
  // No focus ring on these controls.
  if (element == CE_FocusFrame) return;
  QProxyStyle::drawControl(element, option, painter, widget);
}

QStyle* choice_style() {
  static ChoiceStyle* style = new ChoiceStyle;  // lives as long as the process
  return style;
}

}  // namespace vellumo
