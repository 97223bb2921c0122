// TGeoMapPrivate: the map control's state as value structs behind TGeoMap's d-pointer (not installed).
//
// The state is split by concern so that each part of the control reaches only what it works on:
//   settings   what is drawn over the image and in which colours (copied by Assign)
//   view       the map image's name and size, TopLeft, magnification, zoom history (copied)
//   mouse      the mouse mode, each mode's handler, the last positions (copied)
//   trace      the mouse trace and how new points are drawn (not copied by Assign)
//   landmarks  the landmark list and everything that decides how landmarks are shown (copied)
//   images     the three bitmaps, the scaled-image cache marker (copied) and the tile state of a
//              tiled map (its cache bound and description copied, never its tiles)
//   calib      the calibration engine: model, reference data, fitted parameters (copied)
//   random     the generator that thins landmarks (each control keeps its own)
// Every struct but images is a plain value: copying one may allocate (texts, the landmark
// storage), moving one never fails. TGeoMap::Assign copies into temporaries first and then moves
// them in, so a failed Assign changes nothing.
#pragma once

#include <geomap/composer_p.h>
#include <geomap/core/view.h>
#include <geomap/geomap.h>
#include <geomap/modes/mousemode_p.h>
#include <geomap/symbols.h>
#include <geomap/tiledmap_p.h>
#include <georaster/georaster.h>
#include <platform/gui/eventloop.h>
#include <platform/gui/textcache.h>

#include <QImage>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace orv {

/// What is drawn over the map image and how: colours, texts, grid spacing, the frame.
struct TGeoMapSettings {
  TColor ColorBakGnd = clSilver;           ///< background of the control
  TFrameStyle FrameStyle = fstSimple;      ///< style of the frame around the control
  TColor FrameColor = clBlack;             ///< text colour of the empty message
  TColor ColorGratLine = clBlue;           ///< graticule and UTM grid lines
  TColor ColorGratPoints = clRed;          ///< calibration point markers
  TColor ColBlackLine = clBlack;           ///< frame colour (dark)
  TColor ColGrayLine = clGray;             ///< frame colour (shadow)
  TColor ColWhiteLine = clWhite;           ///< frame colour (light)
  std::string EmptyMsg = "GeoMap: empty";  ///< shown when no map is loaded
  TShowGrat ShowGrat = sgNone;             ///< graticule, UTM grid and calibration points
  bool AntiAlias = true;                   ///< scale the map image with smoothing
  double CacheMagLimit = 2.0 / 3.0;        ///< the scaled-image cache serves magnifications below this
  double GratLineDist = 0;                 ///< graticule line distance in degrees (0: automatic)
  std::int32_t UTMGridDist = 0;            ///< UTM grid distance in metres (0: automatic)
  bool SuppressPaint = false;              ///< Paint does nothing while set
};

/// The map image shown and the part of it in view. The view's transform is the base: TopLeft
/// (the map-image pixel at the control's top-left corner) and Magnify (control pixels per
/// map-image pixel) are its fields, so every conversion reads the one transform, never a copy.
struct TGeoMapView : TViewTransform {
  std::string MapImgName;         ///< file name of the map image; empty: no map; "$unknown$": from memory
  std::int32_t MapImgWidth = 0;   ///< size of the map image (equals GrafBmp's while a map is loaded)
  std::int32_t MapImgHeight = 0;  ///< see MapImgWidth
  std::string CalDatName;         ///< calibration file last loaded through CalibDataFile
  bool ConfinePan = true;         ///< panning keeps the view inside the map image
  std::array<TgmZoomStackEntry, ZoomStackSize> ZoomStack{};  ///< zoom history, a ring
  std::int32_t ZStackPoi = 1;  ///< next ring position to write, 1..ZoomStackSize

  /// The view's pixel and map-image conversions.
  const TViewTransform& Transform() const noexcept { return *this; }
};

/// The link from a control to its running modal box query (MouseBox). Copying never copies the
/// link: a copy starts without one and an assignment keeps the target's own, so Assign cannot
/// cut a running query off its control. When the control's state is destroyed during the query,
/// the link abandons the query's loop, which then returns without touching the control.
struct TModalLink {
  TModalLoop* Loop = nullptr;  ///< the loop of the running query, or null
  TModalLink() = default;
  /// A copy starts without a query.
  TModalLink(const TModalLink&) noexcept {}
  /// Keeps this link's own query.
  TModalLink& operator=(const TModalLink&) noexcept { return *this; }
  /// Abandons a running query.
  ~TModalLink() {
    if (Loop != nullptr) Loop->Abandon();
  }
};

/// The state of mouse interaction: the mode, the modal box query, the last positions, and each
/// mode's handler with its own fields (modes/mousemode_p.h). Whether a zoom box, a selection
/// rectangle or a rubber band is on the screen is kept here, beside the handlers: it is the
/// control's ZoomState, and a figure left over from one mode stays on the screen (and is redrawn
/// and cancelled) after another mode is set.
struct TGeoMapMouse {
  TMouseActMode MouseAction = maPan;                                            ///< what the left button does
  TZoomState ZoomState = zsIdle;                                                ///< zoom-box state
  TMouseBoxState MouseBoxState = mbsIdle;                                       ///< modal box query state
  std::int32_t MouseBoxX1 = 0, MouseBoxX2 = 0, MouseBoxY1 = 0, MouseBoxY2 = 0;  ///< the box so far
  bool RubberBandOn = false;                            ///< a rubber band is being drawn
  bool SelectRectOn = false;                            ///< a selection rectangle is being drawn
  std::int32_t LastMClickPosX = 0, LastMClickPosY = 0;  ///< map-image position of the last click
  std::int32_t LastMMousePosX = 0, LastMMousePosY = 0;  ///< map-image position of the last move
  bool WheelZoom = true;   ///< the wheel zooms about the cursor when no handler takes it
  bool ModeCursor = true;  ///< the cursor shows what the mouse mode does
  TGeoMapModes Modes;      ///< the handler of each mode and its fields
  TModalLink BoxQuery;     ///< the running MouseBox, if any (never copied)
};

/// The mouse trace: map-image points with their colour and flags (bit 0: a stroke ends at the
/// point; bit 1: the segment from it is drawn inverting). Assign does not copy it.
struct TGeoMapTrace {
  std::vector<TColoredPoint> Points;  ///< MaxMouseTracePoints entries; the first Count are used
  std::int32_t Count = 0;             ///< points in the trace
  TColor Color = clWhite;             ///< colour of new points
  bool Invert = true;                 ///< new segments are drawn inverting

  /// Draws the trace on canvas in the view's control coordinates (modes/mousetrace.cpp): each segment
  /// from point i − 1 to point i, unless point i − 1 ends a stroke, in point i's colour, inverting
  /// when point i has bit 1. The whole pen and brush state of the canvas is restored afterwards.
  void Draw(TCanvas& canvas, const TViewTransform& view) const;
};

/// How landmarks are shown: default record, class visibility, thinning, the highlighted one.
struct TGeoMapLandmarkSettings {
  TLandMark Default = DefaultLandMark();  ///< properties of landmarks added without their own
  std::array<bool, 256> ClassVisible = AllClassesVisible();  ///< visibility per ClassFlag
  std::int32_t RandSampleLimit = 20000;  ///< most landmarks in view before random thinning
  bool StableThinning = true;            ///< thinning keeps its choice (TGeoMap::StableThinning)
  bool CaptionsAvoidOverlap = false;     ///< captions do not overlap (TGeoMap::CaptionsAvoidOverlap)
  std::int32_t HighLM = 0;               ///< highlighted landmark 1..Count, 0 none
  TColor HighLMColFG = clBlue;           ///< symbol colours of the highlighted landmark
  TColor HighLMColBG = clYellow;         ///< see HighLMColFG
  bool HighLMTrans = false;              ///< highlighted symbol drawn transparent

  /// Every class visible.
  static std::array<bool, 256> AllClassesVisible() noexcept {
    std::array<bool, 256> a{};
    a.fill(true);
    return a;
  }
};

/// The landmarks of the control: the list and how it is shown. Assign copies the list with
/// TLandMarkList::AssignFrom (capacity sized to the count) and the settings as a value.
struct TGeoMapLandmarks : TGeoMapLandmarkSettings {
  TLandMarkList List;  ///< landmarks 1..List.Count()
};

/// The bitmaps and the scaled-image cache marker. Not copyable: Assign copies the bitmaps with
/// TBitmap::Assign into temporaries and swaps them in.
struct TGeoMapImages {
  TBitmap AuxBmp;  ///< the composed picture that Paint shows on the screen
  /// The previous picture's pixels, composed into next (Paint's two buffers, see render.cpp).
  QImage Spare;
  /// The screen shows a read-only window on the picture in AuxBmp (render.cpp).
  bool ScreenIsWindow = false;
  /// Where the picture's top-left lies in AuxBmp: a pan moves it instead of the pixels while
  /// AuxBmp has room (scrollpan.cpp). Everything that reads AuxBmp outside Paint first brings the
  /// picture back to the corner (TGeoMapPrivate::PictureAtCorner).
  TPoint PictureOrigin;
  TBitmap ImgCache;     ///< the whole map image scaled to CacheMag
  TBitmap GrafBmp;      ///< the map image at its own resolution
  double CacheMag = 0;  ///< magnification of ImgCache; 0: the cache is invalid
  bool CacheAA = true;  ///< AntiAlias setting the cache was built with
  // Map image files (mapimage.cpp, mapfiles.cpp). A host setting: Assign does not copy it.
  std::int64_t MaxMapImagePixels = TGeoMap::DefaultMaxMapImagePixels;  ///< see TGeoMap::MaxMapImagePixels
  /// A tiled map: the tile cache property, the raster's levels, the decoders (tiledmap.cpp). While
  /// a tiled map is shown, GrafBmp holds its preview.
  TGeoMapTiles Tiles;
};

/// What the picture in AuxBmp shows, so that a paint after a pan can move its pixels and compose
/// only what the move exposes (scrollpan.cpp). Everything that makes two pictures of the same view
/// differ is either kept here or counted in the scene version that every change but a move of the
/// view bumps (TGeoMapPrivate::Changed).
struct TScrollRecord {
  /// A landmark the picture shows: its position in the list and its picture point.
  struct TDrawn {
    std::int32_t Index = 0;  ///< position in the list (1..Count)
    TPoint Pt;               ///< picture point of its symbol
  };
  bool Valid = false;          ///< AuxBmp holds the picture described below
  TViewTransform View;         ///< its view in picture pixels (TopLeft, magnification × ratio)
  double Ratio = 1;            ///< picture pixels per control pixel
  std::int32_t Width = 0;      ///< picture size in pixels
  std::int32_t Height = 0;     ///< see Width
  std::uint64_t Scene = 0;     ///< scene version it was composed at
  std::uint64_t TraceKey = 0;  ///< the mouse trace it shows (a digest of the points)
  double Thinning = 1;         ///< thinning probability it was composed with (NaN: not asked yet)
  /// Bounds of the number of landmarks of a visible class inside its corners, the count stable
  /// thinning follows (−1: not known). A move widens them by what the strips that come and go
  /// can hold; only when they leave the fraction's step is the count taken again.
  std::int64_t CountLo = -1, CountHi = -1;
  /// The thinning probability a failed move found for the view it was to show, at scene version
  /// NextScene: the whole picture composed next for that view takes it over (with its count's
  /// bounds).
  double NextThinning = 0;
  std::int64_t NextCountLo = -1, NextCountHi = -1;  ///< see NextThinning
  TViewTransform NextView;                          ///< see NextThinning
  std::uint64_t NextScene = 0;                      ///< see NextThinning (0: none)
  std::vector<TDrawn> Drawn;                        ///< the landmarks it shows, in no particular order
  bool Disabled = false;                            ///< every paint composes the whole picture (for tests)
  std::uint64_t Scrolls = 0;         ///< paints that moved the picture and composed a part (for tests)
  std::uint64_t Compositions = 0;    ///< region compositions those paints ran (for tests)
  std::uint64_t ComposedPixels = 0;  ///< picture pixels those compositions covered (for tests)
  std::uint64_t Counts = 0;          ///< moves that counted the landmarks in view (for tests)
};

// ---- Live georeferencing (livegeoref.cpp) ---------------------------------------------------------

/// Live georeferencing: the residual display and the drag of one calibration point. Assign copies
/// ShowResiduals and ResidualScale, not the drag (a drag belongs to the control the user holds).
struct TGeoMapGeoref {
  bool ShowResiduals = false;                   ///< residual arrows outside the live georeferencing mode too
  double ResidualScale = DefaultResidualScale;  ///< arrow length per pixel of error
  std::int32_t Index = 0;                       ///< point being dragged (1..NumCalibPoints), 0 when none
  bool Cancelled = false;  ///< the drag was cancelled: moves are ignored until the release
  TPoint Old;              ///< map-image position of the point when the drag began
  TPoint Current;          ///< map-image position the point has now
  TPoint Grab;             ///< map-image position under the cursor when the drag began
  /// The engine as it was when the drag began: Esc and the right button move it back whole, so
  /// data, parameters and residuals are restored bit for bit. Empty outside a drag.
  std::unique_ptr<TCalibrationEngine> Saved;
};

/// The private part of TGeoMap. Code of the control reaches its state as d->view.TopLeft,
/// d->settings.AntiAlias, d->landmarks.List, d->images.GrafBmp, d->calib ...; the helpers below
/// are shared by the control's source files.
class TGeoMapPrivate {
 public:
  /// State with every default; q is the control that owns it.
  explicit TGeoMapPrivate(TGeoMap* owner);

  TGeoMap* const q;            ///< the control (never null)
  TGeoMapSettings settings;    ///< see TGeoMapSettings
  TGeoMapView view;            ///< see TGeoMapView
  TGeoMapMouse mouse;          ///< see TGeoMapMouse
  TGeoMapTrace trace;          ///< see TGeoMapTrace
  TGeoMapLandmarks landmarks;  ///< see TGeoMapLandmarks
  TGeoMapImages images;        ///< see TGeoMapImages
  TCalibrationEngine calib;    ///< the calibration; its component name follows q->Name()
  std::mt19937_64 random;      ///< landmark thinning; seeded from the system at creation
  TGeoMapGeoref georef;        ///< live georeferencing (livegeoref.cpp)
  /// The region being composed while Compose runs (for RenderRatio and RenderView), else null.
  const TViewSpec* composing = nullptr;

  // ---- Helpers (geomap.cpp) ----

  /// Raises EORVGeoMapError "Component \"<Name>\": message".
  [[noreturn]] void Fail(const std::string& message) const;
  /// True with probability p: one draw from `random` on every call (so a seeded control thins
  /// the same landmarks on the same paints); false for p ≤ 0 and NaN, true for p ≥ 1.
  bool RandomChance(double p) noexcept;
  /// Fresh seed from the system (std::random_device; the clock where it is unavailable).
  static std::uint64_t SystemSeed() noexcept;
  /// Raises EORVGeoMapError "... called from a thread other than the control's ..." unless the
  /// caller runs on the thread of the control's widget (the QApplication's).
  void CheckThread() const;
  /// Marks the picture as changed after a change of what is shown (after CheckThread): it is
  /// composed once, when it is next shown or read (Paint, AuxBitmap, the surface, the clipboard,
  /// printing), however many changes come before.
  void Changed();
  /// Marks the picture as changed after a change of the view alone (TopLeft, magnification):
  /// as Changed, but the next paint may move the last picture's pixels instead of composing all.
  void ViewMoved();
  /// Bumped by Changed: a picture composed at another version may show something else.
  std::uint64_t sceneVersion = 1;
  /// The picture in AuxBmp, for moving it on a pan (scrollpan.cpp).
  TScrollRecord scroll;
  /// Composes the picture when a change is marked and painting is not suppressed; for the readers
  /// of AuxBmp, so that what they read is never stale.
  void UpdatePicture();

  // ---- Map images (mapimage.cpp) ----

  /// EORVGeoMapError "Cannot use map image, maximum of <limit> pixels exceeded (size of map is
  /// <w> x <h>); SetMaxMapImagePixels raises the limit" for images above images.MaxMapImagePixels.
  void CheckPixelLimit(std::int64_t w, std::int64_t h) const;
  /// CheckPixelLimit, then EORVGeoMapError when a bitmap cannot hold the size (an edge outside
  /// 1..MaxBitmapEdge). For sizes read from a file's header, before it is decoded.
  void CheckMapImageSize(std::int64_t w, std::int64_t h) const;
  /// Loads the map image file `value` (SetMapImgName). With missingRaises a file that does not
  /// exist (after OnMapImageRequest) raises EInOutError naming it and nothing changes; without
  /// it the control is emptied. "$unknown$" left by the handler keeps the present picture when
  /// missingRaises is set (a calibration of a map that came from memory).
  void LoadMapImage(const std::string& value, bool missingRaises);
  /// Runs a calibration reader with the map image loader; paints once at the end. On an error
  /// the calibration and the picture are restored and the error passes on.
  bool ReadCalibration(const std::function<bool(TCalibrationEngine&, const TMapImageLoader&)>& read);
  /// The engine with corners, resolution and MapFName brought up to date for writing.
  TCalibrationEngine& EngineForSave();

  // ---- Composition (render.cpp) ----

  /// Composes the region `view` into target with a TMapComposer (composer_p.h) given the
  /// control's state, caches, flags and hooks; RenderRatio and RenderView tell the hooks of view.
  void Compose(TBitmap& target, const TViewSpec& view);
  /// Surface pixels of a logical length at the control's surface ratio: N(logical × ratio),
  /// logical itself at ratio 1 (the size ResizeSurface gives the surface).
  std::int32_t SurfacePixels(std::int32_t logical) const noexcept;
  /// After a pan, the picture of the present view from `last` (the last picture's pixels when
  /// Paint moved them out of AuxBmp, else null: they are in AuxBmp): its pixels moved by the pan
  /// and only the exposed strips, the frame and the landmarks that come and go composed, when
  /// that gives exactly the whole composition. False (nothing done) when it cannot.
  bool ScrollPicture(const QImage* last);
  /// Records the picture ConstructInternalMapImg composed with spec.
  void RecordPicture(const TViewSpec& spec);
  /// Whether the screen (w × h surface pixels) can show a window on AuxBmp's top-left corner
  /// instead of a copy: AuxBmp holds at least that much in a 32-bit format, the picture is the
  /// map's, and no rendering hook is set.
  bool CanShowPictureCorner(std::int32_t w, std::int32_t h) const;
  /// Moves the picture to AuxBmp's top-left corner when a pan left it elsewhere (PictureOrigin).
  void PictureAtCorner();
  /// Makes screen a read-only window on the picture's w × h pixels in AuxBmp.
  void ShowPictureCorner(QImage& screen, std::int32_t w, std::int32_t h);

  // ---- The modal box query's share of the mouse hooks (mousebox.cpp) ----

  /// A press while a query is armed starts the box at (x, y); the right button ends the query.
  void ModalBoxPress(TMouseButton button, std::int32_t x, std::int32_t y);
  /// A move while the box is dragged: (x, y) is clamped to 1..Width, 1..Height and the box's
  /// corner follows it.
  void ModalBoxMove(std::int32_t& x, std::int32_t& y);
  /// A release while the box is dragged finishes the query (the right button ends it unfinished).
  void ModalBoxRelease(TMouseButton button, std::int32_t x, std::int32_t y);
  /// Draws the box being dragged once more (see RedrawFeedback).
  void RedrawModalBox();

  // ---- Inverted mouse feedback on the control's surface (interaction.cpp) ----

  /// Draws the outline of the box (x1, y1)–(x2, y2), logical control coordinates, inverting on
  /// the control's surface at its ratio; drawing the same box again restores every pixel. The
  /// canvas's pen and brush are kept.
  void InvertFeedbackRect(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                          TPenStyle style = psSolid);
  /// The line (x1, y1)–(x2, y2) the same way (see InvertFeedbackRect).
  void InvertFeedbackLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);
  /// The trace segment from `from` to `to` on the control's surface at its ratio, as Compose draws
  /// it (see TGeoMapTrace::Draw; modes/mousetrace.cpp).
  void DrawFeedbackTraceSegment(const TColoredPoint& from, const TColoredPoint& to);
  /// Draws once more every inverted figure that a drag in progress has on the screen (the modal
  /// box, the zoom box, the selection rectangle, the rubber band: each mode's RedrawFeedback): a paint
  /// replaces the whole screen, so without this the drag's next move would "erase" a figure that is no longer
  /// there and leave it behind. Paint calls it after copying the picture.
  void RedrawFeedback();

  // ---- The composer's caches (composer_p.h), kept from one picture to the next; not copied ----

  /// Captions laid out and rasterised once, reused on later paints (bounded).
  TTextCache captions;
  /// Landmark symbols recorded once, replayed for every landmark drawn alike.
  TLandMarkSymbolCache symbols;
  /// The landmarks one paint draws, in order; kept so that the next paint reuses the memory.
  std::vector<TLandmarkDraw> drawList;
  /// The reach of the landmarks the last composition of a whole picture drew (TMapComposer::
  /// TCaches::LandmarkReach); not known before the first.
  TLandmarkReach landmarkReach;

  // ---- Live georeferencing (livegeoref.cpp) ----

  /// Moves point index to pos in the engine and refits (no repaint); false for a bad index.
  bool SetCalibPointPos(std::int32_t index, TPoint pos);
  /// Ends a drag restoring the engine as it was when the drag began; true when one ran. When the
  /// host has edited the calibration since (GeorefDragHolds false, georefpoints_p.h), the drag
  /// ends without restoring, so that the edit is not undone.
  bool CancelGeorefDrag();
  /// Ends a drag keeping the calibration as it is; later moves are ignored until the release.
  /// Repaints.
  void EndGeorefDragKeepingCalibration();

  // ---- Access for tests; landmark-action guard (landmarkmethods.cpp) ----

  /// The private part of map, as QWidgetPrivate::get gives a widget's: for tests and for code of
  /// the library that holds only the public object.
  static TGeoMapPrivate& get(TGeoMap& map) noexcept { return *map.d; }
  /// The private part of map, read-only.
  static const TGeoMapPrivate& get(const TGeoMap& map) noexcept { return *map.d; }
  /// Set while an OnLandMarkAction handler runs for one of the landmark operations.
  bool InLandMarkAction = false;
  /// Asks OnLandMarkAction about one landmark; true when allowed (or no handler is set).
  bool AllowLandMarkAction(TLandMarkAction Action, const TLandMark& LandMark);
  /// Raises the error for a change of the list from inside OnLandMarkAction (after CheckThread).
  void CheckLandMarkListChangeable() const;
  /// Appends lm unless OnLandMarkAction vetoes it (the AddLandMark overloads build lm); marks the
  /// picture. True when appended, false when vetoed. EORVGeoMapError "insufficient memory" when
  /// the storage cannot grow.
  bool AppendLandMark(const TLandMark& lm);

  // ---- Georeferenced rasters (georastermethods.cpp) ----

  /// The raster LoadGeoRaster read the map image from, kept open for reading other levels and
  /// windows of it (not copied by Assign). Holds only while the map image is still the one read
  /// from it: see CurrentRaster.
  std::shared_ptr<TGeoRaster> raster;
  std::int32_t rasterLevel = -1;  ///< level of `raster` the map image holds
  /// Size of the map image read from `raster` (to tell a later image of the same name apart).
  std::int32_t rasterImgWidth = 0, rasterImgHeight = 0;
  /// `raster` while the map image is the one read from it (same name and size), else null.
  const TGeoRaster* CurrentRaster() const noexcept;
  /// After tiles of a tiled map arrived (tiledmap.cpp): marks the picture and fires OnTileError
  /// for each failure not yet reported.
  void TilesArrived();
  /// Raises EORVGeoMapError "<operation>: the map \"<file>\" is tiled ..." while a tiled map is
  /// shown: for the operations that need the whole map image in memory.
  void CheckNotTiled(const std::string& operation) const;
  // ---- End of georeferenced rasters ----
};

static_assert(std::is_nothrow_move_assignable_v<TGeoMapSettings>);
static_assert(std::is_nothrow_move_assignable_v<TGeoMapView>);
static_assert(std::is_nothrow_move_assignable_v<TGeoMapMouse>);
static_assert(std::is_nothrow_move_assignable_v<TGeoMapLandmarks>);
static_assert(std::is_nothrow_move_assignable_v<TCalibrationEngine>);

}  // namespace orv
