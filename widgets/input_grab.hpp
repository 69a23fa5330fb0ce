// A modal grab of our own for a window that must still hear the wheel over the windows it
// blocks: Qt's own modality drops a blocked window's wheel events before any event filter
// sees them. While the grab lives, the windows that were open when it began get no pointer
// or key input; wheel events pass on to the application-wide filters.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace vellumo {

class InputGrab : public QObject {
 public:
  // Grabs for `window` and ends with it.
  explicit InputGrab(QWidget* window);
  ~InputGrab() override;
  InputGrab(const InputGrab&) = delete;
  InputGrab& operator=(const InputGrab&) = delete;

  // Whether input to `target` (a widget or a window) is held back.
  bool blocks(const QObject* target) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<QPointer<QWidget>> blocked_;
};

}  // namespace vellumo
