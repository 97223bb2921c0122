// Printing the map control on an open print job: the pages go to a PDF file, which poppler's
// pdftocairo turns back into pixels at the printer's resolution, so that the test sees where each
// form puts which pixels of the map (headless).
#include "pictures.h"
#include "qtapp.h"
#include "tempdir.h"

#include <base/errors.h>
#include <geomap/geomap.h>
#include <platform/gui/graphics.h>
#include <platform/gui/printer.h>

#include <gtest/gtest.h>

#include <QImage>
#include <QPageLayout>
#include <QPrinter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

namespace orv {
namespace {

constexpr int kDpi = 150;  // printer pixels per inch, and the resolution the PDF is read back at

// Seven saturated colours, none of them white: block (bx, by) of 50 × 50 map pixels has colour
// (bx + 2·by) mod 7, so that neighbouring blocks always differ.
const std::array<TColor, 7> kPalette = {
    RGBColor(220, 30, 30),  RGBColor(30, 160, 30),  RGBColor(30, 30, 220), RGBColor(230, 200, 20),
    RGBColor(20, 200, 210), RGBColor(200, 30, 200), RGBColor(90, 60, 20)};
TColor BlockColour(int x, int y) { return kPalette[static_cast<std::size_t>((x / 50 + 2 * (y / 50)) % 7)]; }

int Distance(QRgb a, TColor b) {
  return std::abs(qRed(a) - static_cast<int>(b & 0xFF)) +
         std::abs(qGreen(a) - static_cast<int>((b >> 8) & 0xFF)) +
         std::abs(qBlue(a) - static_cast<int>((b >> 16) & 0xFF));
}

class Printing : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { test::EnsureApp(); }
  void SetUp() override {
    // The oracle is required: the test command installs it (Debian poppler-utils).
    ASSERT_EQ(std::system("command -v pdftocairo > /dev/null 2>&1"), 0)
        << "pdftocairo (Debian poppler-utils) is missing: run scripts/install-deps.sh";
    TBitmap img(300, 200, pf24bit);
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 300; ++x) img.SetPixel(x, y, BlockColour(x, y));
    map.SetMapBitmap(img);
    ASSERT_EQ(map.Width(), 500);
    ASSERT_EQ(map.Height(), 400);
  }
  void TearDown() override {
    TPrinter::Printer().SetOutputFileName("");
    TPrinter::Printer().SetResolution(300);
  }

  // Runs print on a fresh job of one page printed to a PDF file, and returns the page as pixels at
  // the printer's resolution, with the origin of the page coordinates at (0, 0): the printable
  // area's offset on the sheet comes from Qt's page layout of a printer set up the same way.
  QImage PrintedPage(const std::function<void()>& print) {
    const std::filesystem::path pdf = tmp.Path("page.pdf");
    TPrinter& p = TPrinter::Printer();
    p.SetResolution(kDpi);
    p.SetOutputFileName(pdf.string());
    p.BeginDoc();
    print();
    p.EndDoc();
    const std::string prefix = tmp.Path("page");
    const std::string cmd =
        "pdftoppm -r " + std::to_string(kDpi) + " -png -singlefile '" + pdf.string() + "' '" + prefix + "'";
    if (std::system(cmd.c_str()) != 0) {
      ADD_FAILURE() << "failed: " << cmd;
      return {};
    }
    QImage sheet(QString::fromStdString(prefix + ".png"));
    if (sheet.isNull()) {
      ADD_FAILURE() << "cannot read " << prefix << ".png";
      return {};
    }
    QPrinter layout(QPrinter::HighResolution);
    layout.setResolution(kDpi);
    layout.setOutputFormat(QPrinter::PdfFormat);
    layout.setOutputFileName(QString::fromStdString(tmp.Path("layout.pdf")));
    const QRect area = layout.pageLayout().paintRectPixels(kDpi);
    return sheet.copy(area).convertToFormat(QImage::Format_RGB32);
  }

  // The smallest rectangle holding every pixel of the page that is not white. Poppler's renderers
  // cover one pixel more beyond an image's right and bottom edge (an image placed exactly on
  // 40..1040 in the PDF inks columns 40..1040): the rectangle returned is the image's own.
  static QRect Inked(const QImage& page) {
    const QRect r = InkedPixels(page);
    return r.isNull() ? r : r.adjusted(0, 0, -1, -1);
  }
  static QRect InkedPixels(const QImage& page) {
    QRect r;
    for (int y = 0; y < page.height(); ++y)
      for (int x = 0; x < page.width(); ++x)
        if (Distance(page.pixel(x, y), clWhite) > 30) r |= QRect(x, y, 1, 1);
    return r;
  }

  // Checks that the page shows map pixels (mx, my) of the window from (wx, wy) at `scale` printer
  // pixels per map pixel, placed at (px, py): the colour at each block's middle, and each block edge
  // crossed by the middle row and column of the blocks within a printer pixel of where it belongs.
  static void ExpectMapWindow(const QImage& page, int wx, int wy, int w, int h, double scale, int px,
                              int py) {
    const auto at = [&](double mx, double my) {
      return QPoint(static_cast<int>(px + (mx - wx) * scale), static_cast<int>(py + (my - wy) * scale));
    };
    for (int by = wy / 50; by * 50 < wy + h; ++by)
      for (int bx = wx / 50; bx * 50 < wx + w; ++bx) {
        const double cx = std::clamp(bx * 50 + 25.0, wx + 3.0, wx + w - 3.0),
                     cy = std::clamp(by * 50 + 25.0, wy + 3.0, wy + h - 3.0);
        const QPoint q = at(cx, cy);
        EXPECT_LT(Distance(page.pixel(q), BlockColour(static_cast<int>(cx), static_cast<int>(cy))), 24)
            << "block " << bx << "," << by << " at " << q.x() << "," << q.y();
        // The edge on the left of the block, where it lies inside the window.
        const int edge = bx * 50;
        if (edge > wx) {
          const int ex = px + static_cast<int>((edge - wx) * scale), ey = q.y();
          const TColor left = BlockColour(edge - 1, static_cast<int>(cy)),
                       right = BlockColour(edge, static_cast<int>(cy));
          EXPECT_LT(Distance(page.pixel(ex - 2, ey), left), Distance(page.pixel(ex - 2, ey), right))
              << "left of the edge at map column " << edge;
          EXPECT_LT(Distance(page.pixel(ex + 1, ey), right), Distance(page.pixel(ex + 1, ey), left))
              << "right of the edge at map column " << edge;
        }
        const int edgeY = by * 50;
        if (edgeY > wy) {
          const int ey = py + static_cast<int>((edgeY - wy) * scale), ex = q.x();
          const TColor above = BlockColour(static_cast<int>(cx), edgeY - 1),
                       below = BlockColour(static_cast<int>(cx), edgeY);
          EXPECT_LT(Distance(page.pixel(ex, ey - 2), above), Distance(page.pixel(ex, ey - 2), below))
              << "above the edge at map row " << edgeY;
          EXPECT_LT(Distance(page.pixel(ex, ey + 1), below), Distance(page.pixel(ex, ey + 1), above))
              << "below the edge at map row " << edgeY;
        }
      }
  }

  test::TempDir tmp{"printing"};
  TGeoMap map{nullptr};
};

// The point form prints the control's picture at (x, y), ScaleF printer pixels per control pixel,
// and moves y below it.
TEST_F(Printing, PictureAtAPointAndScale) {
  map.SetTopLeft({0, 0});
  const QImage picture = map.AuxBitmap().Image().convertToFormat(QImage::Format_RGB32);
  ASSERT_EQ(picture.size(), QSize(500, 400));
  std::int32_t x = 40, y = 30;
  const QImage page = PrintedPage([&] { map.CopyToOpenPrinter(x, y, 2.0); });
  ASSERT_FALSE(page.isNull());
  page.save(QString::fromStdString(::test::PicturePath("printing_point_form.png")));
  EXPECT_EQ(x, 40);
  EXPECT_EQ(y, 30 + 800);
  // The picture (the map and the background beside it, none of it white) covers 1000 × 800
  // printer pixels from (40, 30), and nothing else is printed.
  EXPECT_EQ(Inked(page), QRect(40, 30, 1000, 800));
  // The map's blocks, at 2 printer pixels per map pixel.
  ExpectMapWindow(page, 0, 0, 300, 200, 2.0, 40, 30);
  // The background beside the map, as in the picture.
  const TColor background =
      static_cast<TColor>(qRed(picture.pixel(400, 300)) | (qGreen(picture.pixel(400, 300)) << 8) |
                          (qBlue(picture.pixel(400, 300)) << 16));
  EXPECT_LT(Distance(page.pixel(40 + 800, 30 + 600), background), 24);
}

// The rectangle form prints the map window at Scale percent with its corner at (PosHoriz, PosVert);
// the point-and-size form is the same window given by its corner and size.
TEST_F(Printing, MapWindowAtAPositionAndScale) {
  struct Row {
    const char* what;
    bool rectForm;
    int wx, wy, w, h;  // the map window
    int scale;         // percent
    int px, py;        // its place on the page
  };
  const Row rows[] = {
      {"rectangle form at 300 %", true, 60, 40, 200, 120, 300, 100, 60},
      {"rectangle form at 100 %", true, 0, 0, 300, 200, 100, 333, 444},
      {"point and size form at 150 %", false, 100, 20, 200, 150, 150, 7, 11},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const QImage page = PrintedPage([&] {
      if (r.rectForm) {
        map.CopyToOpenPrinter(TRect{r.wx, r.wy, r.wx + r.w, r.wy + r.h}, r.scale, r.px, r.py);
      } else {
        map.CopyToOpenPrinter(TPoint{r.wx, r.wy}, r.scale, r.px, r.py, r.w, r.h);
      }
    });
    ASSERT_FALSE(page.isNull());
    page.save(QString::fromStdString(::test::PicturePath(
        std::string("printing_") + (r.rectForm ? "rect_" : "size_") + std::to_string(r.scale) + ".png")));
    std::int32_t pw = 0, ph = 0;
    map.CalcExtentsOfPrint(TRect{r.wx, r.wy, r.wx + r.w, r.wy + r.h}, r.scale, pw, ph);
    EXPECT_EQ(pw, r.w * r.scale / 100);
    EXPECT_EQ(ph, r.h * r.scale / 100);
    EXPECT_EQ(Inked(page), QRect(r.px, r.py, pw, ph));
    ExpectMapWindow(page, r.wx, r.wy, r.w, r.h, r.scale / 100.0, r.px, r.py);
  }
}

TEST_F(Printing, NoJobOrBadScaleIsAnError) {
  std::int32_t x = 0, y = 0;
  ASSERT_FALSE(TPrinter::Printer().Printing());
  EXPECT_THROW(map.CopyToOpenPrinter(x, y, 1.0), EORVGeoMapError);
  EXPECT_THROW(map.CopyToOpenPrinter(TRect{0, 0, 10, 10}, 100, 0, 0), EORVGeoMapError);
  EXPECT_THROW(map.CopyToOpenPrinter(TPoint{0, 0}, 100, 0, 0, 10, 10), EORVGeoMapError);
  const QImage page = PrintedPage([&] {
    EXPECT_THROW(map.CopyToOpenPrinter(x, y, 0.0), EORVGeoMapError);
    EXPECT_THROW(map.CopyToOpenPrinter(x, y, std::nan("")), EORVGeoMapError);
    EXPECT_THROW(map.CopyToOpenPrinter(TRect{0, 0, 10, 10}, 0, 0, 0), EORVGeoMapError);
    EXPECT_THROW(map.CopyToOpenPrinter(TPoint{0, 0}, -5, 0, 0, 10, 10), EORVGeoMapError);
    map.CopyToOpenPrinter(TPoint{0, 0}, 100, 0, 0, 0, 10);  // an empty window prints nothing
  });
  EXPECT_EQ(y, 0);
  EXPECT_TRUE(Inked(page).isNull());
}

}  // namespace
}  // namespace orv
