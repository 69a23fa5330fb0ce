/*
 * Runs a command when a key combination reaches a widget anywhere in the application, except while
 * a popup or a modal file dialog is open. The filter swallows the key and queues the command,
 * which therefore runs after the key event is finished. A busy flag drops further presses until
 * the command ends.
 */
#include "widgets/application_key.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMetaObject>
#include <QWidget>

namespace vellumo {

ApplicationKey::ApplicationKey(QObject* owner, QKeyCombination key, std::function<void()> command)
    : QObject(owner), key_(key), command_(std::move(command)) {
  qApp->installEventFilter(this);
}

ApplicationKey::~ApplicationKey() {
  if (qApp) qApp->removeEventFilter(this);
}

bool ApplicationKey::eventFilter(QObject* watched, QEvent* event) {
  // A key reaches the window object and then its widget: act on the widget only.
  if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  // Keypad keys carry an extra modifier that would otherwise spoil the exact comparison.
  const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  if (key->key() != key_.key() || modifiers != key_.keyboardModifiers()) return false;
  if (key->isAutoRepeat() || busy_) return true;
  if (QApplication::activePopupWidget() || qobject_cast<QFileDialog*>(QApplication::activeModalWidget()))
    return false;
  busy_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The destructor clears the flag even if the command throws; otherwise the key would stay
        // dead.
        struct Done {
          bool& busy;
          ~Done() { busy = false; }
        } done{busy_};
        command_();
      },
      Qt::QueuedConnection);
  return true;
}

}  // namespace vellumo
