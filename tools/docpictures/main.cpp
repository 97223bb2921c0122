// orvgeo-docpictures: renders the documentation's pictures of what the controls draw into a folder.
#include "palette.h"
#include "pictures.h"

#include <tools/demo/atlasmaps.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <iostream>
#include <string>

namespace {

// Printed for -h or --help. The exit statuses it lists are the ones main returns: 0, 1 for a
// failed check or an error, and 2 from Usage.
constexpr const char* kHelp = R"(Usage: orvgeo-docpictures [options] OUTDIR

Renders the pictures of the API documentation into OUTDIR (created when missing): what the map
control and the atlas draw, composed offscreen (no display needed) and written as 256-colour PNG
files:
  map.png        a calibrated world map with graticule and capitals (the README's picture)
  utm-grid.png   the UTM grid over a regional map in the UTM projection
  symbols.png    the landmark symbol kinds
  atlas.png      the atlas with the outlines of its other maps
  georef.png     live georeferencing: a calibration point dragged, residual arrows, RMSE
Each picture is read back from its file and checked: its lines, symbols and outlines must lie
where the maps' geometry puts them.

The maps come from Debian's marble-qt-data (the Blue Marble image and SRTM relief); without it
the tool draws generated maps instead.

Options:
  --marble DIR   marble's Earth maps folder (default /usr/share/marble/data/maps/earth)
  --no-marble    use generated maps even when marble-qt-data is installed
  -h, --help     show this text

Exit status: 0 all pictures written and checked, 1 a check failed or an error, 2 bad usage.
)";

// Reports a usage error on stderr and ends the process with status 2. Because it never returns,
// the argument loop needs no error path after calling it.
[[noreturn]] void Usage(const std::string& message) {
  std::cerr << "orvgeo-docpictures: " << message << "\nTry 'orvgeo-docpictures --help'.\n";
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace orv::docpictures;
  std::string out;
  std::string marble{orv::demo::DefaultMarbleDir};
  bool useMarble = true;
  // The first argument that does not start with '-' is the output folder, and a second such
  // argument is an error. A lone "-" counts as an unknown option.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-h" || arg == "--help") {
      std::cout << kHelp;
      return 0;
    } else if (arg == "--marble") {
      if (i + 1 >= argc) Usage("--marble needs a folder");
      // The pre-increment consumes the folder argument, so the loop never takes it for the output
      // folder.
      marble = argv[++i];
    } else if (arg == "--no-marble") {
      useMarble = false;
    } else if (!arg.empty() && arg[0] == '-') {
      Usage("unknown option \"" + arg + "\"");
    } else if (out.empty()) {
      out = arg;
    } else {
      Usage("one output folder only");
    }
  }
  if (out.empty()) Usage("no output folder");

  // The pictures are composed in memory; the offscreen platform keeps them independent of any
  // display and its pixel ratio.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Constructed only after QT_QPA_PLATFORM is set, because Qt picks its platform plugin when the
  // application object is created.
  QApplication app(argc, argv);

  // Holds the calibration files and generated maps through ctx.WorkDir. It is removed when main
  // returns.
  QTemporaryDir work;
  if (!work.isValid()) {
    std::cerr << "orvgeo-docpictures: cannot create a temporary folder\n";
    return 1;
  }
  const QString outDir = QDir(QString::fromStdString(out)).absolutePath();
  if (!QDir().mkpath(outDir)) {
    std::cerr << "orvgeo-docpictures: cannot create the folder " << outDir.toStdString() << '\n';
    return 1;
  }
  TPictureContext ctx;
  ctx.OutDir = outDir.toStdString();
  ctx.WorkDir = work.path().toStdString();
  // Leaving MarbleDir empty is what makes every picture use generated maps. That happens with a
  // message when marble-qt-data is missing, and silently with --no-marble.
  if (useMarble && MarbleAvailable(marble)) {
    ctx.MarbleDir = marble;
  } else if (useMarble) {
    std::cout << "marble-qt-data not found under " << marble << ": drawing generated maps\n";
  }

  // Failures are collected rather than ending the run, so every picture is attempted and all
  // failures are reported together.
  TChecks checks;
  for (const TPicture& p : Pictures()) {
    const QString file = outDir + "/" + QString::fromStdString(p.FileName);
    try {
      const QImage picture = p.Render(ctx);
      // The overlay colours are kept exact in the palette so the checks' exact-colour tests still
      // match. p.Colours caps the palette size, for example 160 for map.png.
      if (picture.isNull() || !ToPalette(picture, OverlayColours(), p.Colours).save(file, "PNG")) {
        checks.Expect(false, "cannot write " + file.toStdString());
        continue;
      }
      // The checks read the saved file rather than the rendered image, so they test the picture
      // after palette reduction and PNG encoding.
      const QImage back(file);
      if (checks.Expect(!back.isNull(), "cannot read back " + file.toStdString()))
        p.Check(back.convertToFormat(QImage::Format_RGB32), ctx, checks);
      std::printf("%s  %dx%d  %lld bytes  (%s)\n", file.toUtf8().constData(), back.width(), back.height(),
                  static_cast<long long>(QFileInfo(file).size()), p.Title.c_str());
    } catch (const std::exception& e) {
      // An exception from rendering or checking fails only this picture; the loop goes on with the
      // next one.
      checks.Expect(false, p.FileName + ": " + e.what());
    }
  }
  for (const std::string& f : checks.Failures()) std::fprintf(stderr, "FAIL: %s\n", f.c_str());
  if (!checks.Failures().empty()) return 1;
  std::printf("all pictures checked%s\n", ctx.MarbleDir.empty() ? " (generated maps)" : "");
  return 0;
}
