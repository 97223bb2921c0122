// TMapComposer: draws one picture of the map control from the state it is handed (not installed).
//
// The control builds the composer's inputs for each picture (the screen, the clipboard, a bitmap,
// the printer): the settings, the view, the landmarks, the calibration, the trace and the live
// georeferencing state as constants; the caches it keeps from one picture to the next; a few
// facts about the control and its three rendering hooks. The composer reaches nothing else, so a
// picture can be composed and tested without a control.
#pragma once

#include <geomap/calib/calibration.h>
#include <geomap/core/view.h>
#include <geomap/geomap.h>
#include <geomap/symbols.h>
#include <platform/gui/textcache.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

namespace orv {

struct TGeoMapSettings;
struct TGeoMapView;
struct TGeoMapLandmarks;
struct TGeoMapImages;
struct TGeoMapTrace;
struct TGeoMapGeoref;
class TBoxGrid;

/// The region of the map one composition draws: the control's own view, or a window of the map
/// for the clipboard, a bitmap or the printer.
struct TViewSpec {
  std::int32_t Width = 0;   ///< picture width in pixels
  std::int32_t Height = 0;  ///< picture height in pixels
  /// Map-image pixel at the picture's top-left corner and picture pixels per map-image pixel.
  TViewTransform View;
  bool Frame = false;  ///< draw the control's frame
  /// Picture pixels per logical pixel (the device pixel ratio of a high-density picture, 1..4):
  /// overlay symbols, captions and markers are drawn this many times larger so that they keep
  /// their logical size. Lines stay one picture pixel wide.
  double Ratio = 1;
  /// The picture pixels to compose (Right and Bottom exclusive); empty: the whole picture. Pixels
  /// of the target outside it are left as they are, and what is composed inside it is exactly
  /// what a composition of the whole picture puts there: a pan moves the picture and composes only
  /// the strip the move exposes.
  TRect Clip{};
  /// The thinning fraction of the whole picture when the caller knows it already (a pan composing
  /// several regions of one picture asks once); NaN: the composer computes it.
  double Thinning = std::numeric_limits<double>::quiet_NaN();

  /// A picture of width × height showing view.
  TViewSpec(std::int32_t width, std::int32_t height, const TViewTransform& view, bool frame,
            double ratio = 1) noexcept
      : Width(width), Height(height), View(view), Frame(frame), Ratio(ratio) {}
  /// A picture of width × height with map-image pixel topLeft at its corner, magnify picture
  /// pixels per map-image pixel.
  TViewSpec(std::int32_t width, std::int32_t height, TPoint topLeft, double magnify, bool frame,
            double ratio = 1) noexcept
      : TViewSpec(width, height, TViewTransform{topLeft, magnify}, frame, ratio) {}
};

/// A length of logical pixels in picture pixels at ratio r: N(v·r), saturated to 32 bits; v
/// itself at ratio 1.
std::int32_t RatioPixels(std::int32_t v, double r) noexcept;

/// What the composer learns about the control itself.
struct TComposerFlags {
  bool Designing = false;       ///< design time: the empty message instead of the map
  bool Visible = true;          ///< the control is visible (an invisible one shows no map)
  bool LiveGeorefMode = false;  ///< the mouse mode is maLiveGeoref (residuals are shown)
};

/// The three rendering hooks and the sender they are called with. Each pointer may be null, as
/// may the function it points to; a hook is looked at when its moment comes, so one that an
/// earlier hook sets runs in the same picture.
struct TComposerHooks {
  TComponent* Sender = nullptr;                      ///< the hooks' first argument
  const TRenderEvent* BeforeRenderData = nullptr;    ///< after the map image, before the overlays
  const TDrawLandMarkEvent* DrawLandmark = nullptr;  ///< before each landmark; may draw it itself
  const TRenderEvent* DataRendered = nullptr;        ///< after the landmarks, before the highlight
};

/// A landmark a paint draws: its place, the record, and the parts of it the drawing reads first,
/// copied where the record was read anyway (records are large; reading each twice costs a wait for
/// memory each time).
struct TLandmarkDraw {
  TPoint Pt;                 ///< control point
  const TLandMark* Lm;       ///< the record (in the list, unchanged while the paint draws)
  TSymbolProperties Symbol;  ///< Lm->SymbolProps
  bool Caption;              ///< Lm has a caption text
  /// The caption laid out, once a few landmarks ahead of its drawing (null before)
  std::shared_ptr<const TTextImage> Text;
  std::int32_t Index = 0;  ///< position of Lm in the list (1..Count)
};

/// A caption a picture drew while keeping captions apart: its landmark's position in the list and
/// the box it covers (for a turned caption, the box around the turned text).
struct TPlacedCaption {
  std::int32_t Index = 0;  ///< the landmark's position in the list
  TRect Box;               ///< picture pixels covered, Right and Bottom exclusive
};

/// How far the landmarks of a picture reach from their points, on each side, in picture pixels:
/// one more than the largest distance from a landmark's point to the edge of its symbol's or
/// caption's box on that side (0 where no box reaches that side). Captions sit beside their
/// points, so the sides differ; a region then looks only as far as a box can reach into it.
struct TLandmarkReach {
  std::int32_t Left = -1, Top = -1, Right = -1, Bottom = -1;  ///< −1: not known
  /// Whether the reach is known.
  bool Known() const noexcept { return Left >= 0 && Top >= 0 && Right >= 0 && Bottom >= 0; }
  /// Widens the reach by a box drawn for point pt.
  void Extend(TPoint pt, const TRect& box) noexcept;
  /// The largest side.
  std::int32_t Max() const noexcept { return std::max(std::max(Left, Right), std::max(Top, Bottom)); }
  bool operator==(const TLandmarkReach&) const = default;
};

/// Draws pictures of a map from the state it is handed: background or empty message, the map
/// image through the scaled-image cache, OnBeforeRenderData, the graticule or UTM grid and
/// calibration points, the landmarks with their captions (thinned when too many lie in view,
/// captions kept apart on request), OnDataRendered, the highlighted landmark, the live georeferencing
/// residuals, the mouse trace and the frame. It holds references only: everything it is given must outlive
/// it.
class TMapComposer {
 public:
  /// The state a picture shows, read only.
  struct TScene {
    const TGeoMapSettings& Settings;    ///< colours, texts, grid spacing, frame, smoothing
    const TGeoMapView& View;            ///< the map image's name and size
    const TGeoMapLandmarks& Landmarks;  ///< the list and how it is shown
    const TCalibrationEngine& Calib;    ///< places landmarks and grid lines
    const TGeoMapTrace& Trace;          ///< the mouse trace
    const TGeoMapGeoref& Georef;        ///< residual display and the drag of a point
  };
  /// What the composer keeps from one picture to the next.
  struct TCaches {
    /// The map image (GrafBmp, read) and its scaled copy (ImgCache, CacheMag, CacheAA, rebuilt when
    /// the magnification or the smoothing changes).
    TGeoMapImages& Images;
    TTextCache& Captions;                  ///< captions laid out once, reused
    TLandMarkSymbolCache& Symbols;         ///< symbols recorded once, replayed
    std::vector<TLandmarkDraw>& DrawList;  ///< the landmarks of the last picture (memory reused)
    /// The reach of the landmarks the last composition of a whole picture drew (see
    /// TLandmarkReach). A composition of a region (TViewSpec::Clip) looks only at the landmarks
    /// whose point lies within this reach of the region, so it must follow a whole composition of
    /// the same landmarks at the same magnification and ratio. Null: not kept (every composition
    /// of a region looks at the landmarks of the whole picture).
    TLandmarkReach* LandmarkReach = nullptr;
  };
  /// The thinning draw: true with probability p, exactly one random draw per call.
  using TChance = std::function<bool(double p)>;

  /// Caption font sizes are clamped to this range of points: smaller sizes (0, negative) would
  /// draw nothing legible, larger ones would lay out glyphs of thousands of pixels.
  static constexpr std::int32_t MinCaptionPoints = 1;
  /// See MinCaptionPoints.
  static constexpr std::int32_t MaxCaptionPoints = 500;

  /// A composer of scene with caches, the control's flags and hooks, and the thinning draw.
  TMapComposer(const TScene& scene, const TCaches& caches, const TComposerFlags& flags,
               const TComposerHooks& hooks, TChance chance);

  /// Composes the region spec into target (at least spec.Width × spec.Height pixels).
  void Compose(TBitmap& target, const TViewSpec& spec);

  /// Probability with which each landmark of a visible class is drawn: 1 unless more than
  /// RandSampleLimit of them (c) lie inside the picture's corners; then, with random thinning,
  /// RandSampleLimit / c, and with stable thinning StableFraction(RandSampleLimit, c), that
  /// ratio rounded down to a power of 2^(−1/8): at most RandSampleLimit landmarks are drawn (on
  /// average), at least about 92 % of it, and a pan that changes c a little keeps the fraction,
  /// so the sample where the views overlap stays the same. The count c is taken through the
  /// landmark list's index where it can be exact, by a test of every landmark elsewhere.
  /// When count is given it receives c, or −1 when c was not taken over the corners (a corner
  /// off the Earth: the landmarks whose pixel lies in the picture are counted instead).
  double ThinningProbability(const TViewSpec& spec, std::int64_t* count = nullptr) const;
  /// The thinning fraction for count landmarks of a visible class inside the picture's corners,
  /// with stable thinning (see ThinningProbability).
  double StableThinningFor(std::int64_t count) const noexcept;
  /// A geographic box (latitudes, longitudes without a wrap) holding the place of every landmark
  /// whose picture point can lie in area, and of every place inside the corners of area's map
  /// pixels widened by two map pixels; false when no such box is known (a model other than the
  /// equirectangular and Miller ones, a place off the Earth, near a pole or across ±180°).
  static bool PictureGeoBox(const TCalibrationEngine& calib, const TViewSpec& spec, const TRect& area,
                            double& latLo, double& latHi, double& lonLo, double& lonHi);
  /// PictureGeoBox from samples every stepX × stepY picture pixels (at least two intervals each
  /// way, at most 256).
  static bool SampledGeoBox(const TCalibrationEngine& calib, const TViewSpec& spec, const TRect& area,
                            int stepX, int stepY, double& latLo, double& latHi, double& lonLo, double& lonHi);
  /// The stable thinning fraction for count landmarks in view: 2^(−k/8) with the smallest
  /// integer k ≥ 0 such that it is at most limit / count (1 when limit ≥ count, 0 when limit ≤ 0).
  static double StableFraction(std::int32_t limit, std::int64_t count) noexcept;
  /// Landmark entries the last Compose read to choose the landmarks it draws: the whole list for
  /// a pass over every landmark, about the drawn sample when the index supplied the candidates.
  std::int64_t LandmarksVisited() const noexcept { return FVisited; }
  /// Makes the following compositions visit every landmark in list order as if the list had no
  /// index (the reference the index's choice is compared with); the drawn landmarks and pixels
  /// are the same either way.
  void SetFullPass(bool full) noexcept { FFullPass = full; }
  /// The landmark's fixed place in the stable sample, in [0, 1): a 64-bit mix of the bit patterns
  /// of its latitude, longitude (−0 taken as +0), caption text and identifier. Stable thinning
  /// draws a landmark when this is below the drawing probability; the position in the list plays
  /// no part, so removing other landmarks does not change the choice.
  static double SampleKey(const TLandMark& lm) noexcept;
  /// The box covered by text drawn with its top-left corner at origin and turned by direction
  /// degrees counter-clockwise about that corner: the bounding box of the turned rectangle of
  /// TextWidth × TextHeight (the rectangle itself when direction is 0 modulo 360).
  static TRect CaptionBox(TPoint origin, const TTextImage& text, std::int32_t direction);
  /// The pixels a caption can write: its CaptionBox widened by what glyphs may reach beyond the
  /// text's box (italics, accents, descents: the rasteriser's margin of half a line and two
  /// pixels, turned with the text).
  static TRect CaptionInkBox(TPoint origin, const TTextImage& text, std::int32_t direction);
  /// The box covered by the symbol s at control point pt at ratio: the square of its half-extent
  /// and one pixel of halo (arrows: around their shaft and head); empty for lmUserDef.
  static TRect SymbolBox(TPoint pt, const TSymbolProperties& s, double ratio);
  /// Positions in the list of the landmarks whose symbol the last Compose drew (or handed to the
  /// landmark hook, which did not take them), in drawing order.
  const std::vector<std::int32_t>& DrawnLandmarks() const noexcept { return FDrawn; }
  /// The captions the last Compose placed while keeping captions apart, in placing order (empty
  /// when CaptionsAvoidOverlap is off).
  const std::vector<TPlacedCaption>& PlacedCaptions() const noexcept { return FPlaced; }
  /// The font of a caption: its colour, face, styles, size clamped and scaled by ratio, and its
  /// direction modulo 360.
  static TFont CaptionFont(const TLMTextProperties& caption, double ratio);
  /// Where a caption laid out as text, anchored at control point (px, py), has its top-left
  /// corner: offset, alignment along the rotated axes, sizes scaled by ratio.
  static TPoint CaptionOrigin(std::int32_t px, std::int32_t py, const TLMTextProperties& caption,
                              double ratio, const TTextImage& text);

 private:
  // The map image at the view's magnification, through the scaled-image cache, on the background
  // (the canvas's brush) where the image does not reach.
  void DrawMapImage(TBitmap& target, const TViewSpec& spec);
  // Graticule, UTM grid and calibration point markers (when ShowGrat is not sgNone).
  void DrawGrid(TCanvas& canvas, const TViewSpec& spec);
  // The landmarks of visible classes, thinned, each announced to the landmark hook first.
  void DrawLandmarks(TCanvas& canvas, const TViewSpec& spec);
  // One landmark's symbol and caption at control point pt, sizes scaled by ratio.
  void DrawLandmark(TCanvas& canvas, TPoint pt, const TLandMark& lm, double ratio);
  // The symbol s at control point pt, sizes scaled by ratio.
  void DrawSymbol(TCanvas& canvas, TPoint pt, const TSymbolProperties& s, double ratio);
  // A caption anchored at (px, py); `prepared`, when given, is the caption laid out.
  void DrawCaption(TCanvas& canvas, std::int32_t px, std::int32_t py, const TLMTextProperties& caption,
                   double ratio, std::shared_ptr<const TTextImage> prepared = nullptr);
  // The caption laid out in its font and brush, from the caption cache.
  std::shared_ptr<const TTextImage> PrepareCaption(const TLMTextProperties& caption, double ratio);
  // A landmark's caption waiting to be placed apart from the others.
  struct TCaptionItem {
    TPoint Pt;                               // the landmark's control point
    std::int32_t Index;                      // its position in the list
    TRect Symbol;                            // its own symbol's box
    const TLMTextProperties* Caption;        // the caption (stays valid until placed)
    std::shared_ptr<const TTextImage> Text;  // laid out, or null
  };
  // Whether a landmark of a visible class is drawn at probability p: its sample key, or one draw
  // of the chance.
  bool Keep(const TLandMark& lm, double p) const;
  // Places the captions of items (the highlighted landmark's first, then in list order) where
  // they overlap neither each other nor the boxes already in grid, and draws them.
  void PlaceCaptions(TCanvas& canvas, const TViewSpec& spec, std::vector<TCaptionItem>& items,
                     TBoxGrid& grid);
  // The highlighted landmark in the highlight colours (no caption, no thinning).
  void DrawHighlight(TCanvas& canvas, const TViewSpec& spec);
  // Residual arrows, point markers and the RMSE legend of live georeferencing (georefdraw.cpp).
  void DrawLiveGeoref(TCanvas& canvas, const TViewSpec& spec);

  TScene FScene;
  TCaches FCaches;
  TComposerFlags FFlags;
  TComposerHooks FHooks;
  TChance FChance;
  std::vector<std::int32_t> FDrawn;
  std::vector<TPlacedCaption> FPlaced;
  std::int64_t FVisited = 0;
  bool FFullPass = false;
};

}  // namespace orv
