// Long file names in the drop zone and the progress caption lose their middle, so that
// the start and the extension stay in view.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QLabel>

#include "gui_support.hpp"
#include "widgets/drop_zone.hpp"

namespace vellumo::test {
namespace {

TEST(LongNames, ElidedInTheMiddleInTheDropZoneAndTheProgressCaption) {
  RootWindow root;
  RecordingApp app{&root};
  const std::string name = "Quarterly-report-" + std::string(240, 'x') + "-final-version.pdf";
  const QString ellipsis = QString(QChar(0x2026));

  app._set_files({"/data/" + name});
  EXPECT_EQ(app.drop_zone->item(app._dz_main)->text.toStdString(), name);  // the caption keeps the name
  const QString shown = app.drop_zone->shown_text(app._dz_main);
  EXPECT_TRUE(shown.startsWith("Quarterly-report-")) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith("-final-version.pdf")) << shown.toStdString();
  EXPECT_TRUE(shown.contains(ellipsis));
  EXPECT_LE(QFontMetricsF(app.drop_zone->item(app._dz_main)->font).horizontalAdvance(shown), 652 - 2 * 24);

  app._on_progress(0, 1, "/data/" + name);
  const QString caption = app._prog_lbl->text();
  EXPECT_TRUE(caption.startsWith("Processing: Quarterly-report-")) << caption.toStdString();
  EXPECT_TRUE(caption.endsWith("-final-version.pdf")) << caption.toStdString();
  EXPECT_TRUE(caption.contains(ellipsis));
  EXPECT_LE(QFontMetrics(app._prog_lbl->font()).horizontalAdvance(caption), 652);

  // Names that fit are shown whole.
  app._set_files({"/data/report.pdf"});
  EXPECT_EQ(app.drop_zone->shown_text(app._dz_main), "report.pdf");
  app._on_progress(0, 1, "/data/report.pdf");
  EXPECT_EQ(app._prog_lbl->text(), "Processing: report.pdf");
}

}  // namespace
}  // namespace vellumo::test
