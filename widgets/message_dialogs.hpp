// The application's own modal message dialogs: a notification of kind "info",
// "warning" or "error" with one OK button, and a yes/no question. Both keep the event
// loop running while they wait and return only once closed.
#pragma once

#include <QColor>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <string_view>

class QWidget;
class QFont;

namespace vellumo::dialogs {

struct KindColours {
  QColor accent;  // strip and heading
  QColor fill;    // OK button
  QColor label;
  QColor hover;
};

// The colours of a kind; any unknown kind gets those of "info".
KindColours kind_colours(std::string_view kind);

// Top-left corner that centres a dialog of `size` on `owner` (screen position and
// current size), each halving rounded toward negative infinity.
QPoint centred_on(const QRect& owner, const QSize& size);

// `text` broken into lines no wider than `width` pixels (existing line breaks kept).
QString wrap_text(const QString& text, const QFont& font, int width);

void notify(QWidget* owner, const QString& title, const QString& message, std::string_view kind);
bool confirm(QWidget* owner, const QString& title, const QString& message);

}  // namespace vellumo::dialogs
