// Portable multi-folder picker: Qt's own folder dialog with extended selection in its
// views, since the toolkit has no public option for choosing several folders.
#include <QAbstractItemView>
#include <QFileDialog>
#include <QListView>
#include <QTreeView>
#include <QWidget>

#include "platform/platform.hpp"

namespace vellumo::platform {

std::vector<std::string> pick_folders(std::uintptr_t owner, std::string& /*failure*/) {
  QWidget* parent = owner ? QWidget::find(static_cast<WId>(owner)) : nullptr;
  QFileDialog dialog(parent);
  // Titled as the single-folder dialog that a cancel here leads to, not Qt's "Find Directory".
  dialog.setWindowTitle("Select Folder");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ShowDirsOnly, true);
  dialog.setFileMode(QFileDialog::Directory);
  for (const char* name : {"listView", "treeView"})
    if (auto* view = dialog.findChild<QAbstractItemView*>(name))
      view->setSelectionMode(QAbstractItemView::ExtendedSelection);
  std::vector<std::string> folders;
  if (dialog.exec() != QDialog::Accepted) return folders;
  for (const QString& path : dialog.selectedFiles())
    if (!path.isEmpty()) folders.push_back(path.toStdString());
  return folders;
}

}  // namespace vellumo::platform
