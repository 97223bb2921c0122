// TPanel, TSpeedButton and TComboBox: the child controls of composite components.
#pragma once

#include <platform/gui/control.h>
#include <platform/gui/graphics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

/// A plain raised panel that holds other controls.
class TPanel : public TControl {
 public:
  /// Creates a 185 × 41 panel owned by AOwner.
  explicit TPanel(TComponent* AOwner);
  /// Caption shown in the middle (initially empty).
  const std::string& Caption() const noexcept { return FCaption; }
  /// Sets the caption.
  void SetCaption(const std::string& value);

 private:
  std::string FCaption;
};

/// A push button with a glyph that can stay down. Buttons of one parent with the same non-zero
/// GroupIndex act as a group: pressing one puts it down and releases the others.
class TSpeedButton : public TControl {
 public:
  /// Creates a 23 × 22 button owned by AOwner.
  explicit TSpeedButton(TComponent* AOwner);
  /// Disconnects the click handler.
  ~TSpeedButton() override;

  /// Flat look: the frame shows only under the mouse (initially false).
  bool Flat() const noexcept { return FFlat; }
  /// Sets the flat look.
  void SetFlat(bool value);
  /// Group of buttons that release each other (0: none, initially 0).
  std::int32_t GroupIndex() const noexcept { return FGroupIndex; }
  /// Sets the group.
  void SetGroupIndex(std::int32_t value) noexcept { FGroupIndex = value; }
  /// Whether all buttons of the group may be up at once (initially false).
  bool AllowAllUp() const noexcept { return FAllowAllUp; }
  /// Sets AllowAllUp.
  void SetAllowAllUp(bool value) noexcept { FAllowAllUp = value; }
  /// Whether the button is down (only for grouped buttons).
  bool Down() const noexcept { return FDown; }
  /// Puts the button down or up; putting it down releases the others of its group.
  void SetDown(bool value);
  /// Whether the button reacts (initially true); a disabled button shows its second glyph.
  bool Enabled() const noexcept;
  /// Enables or disables the button.
  void SetEnabled(bool value);
  /// Sets the glyph picture: NumGlyphs pictures side by side (the first for the normal button,
  /// the second for the disabled one). The colour of the bottom-left pixel is see-through.
  void SetGlyph(const TBitmap& glyph, std::int32_t numGlyphs = 2);
  /// Number of glyphs in the glyph picture.
  std::int32_t NumGlyphs() const noexcept { return FNumGlyphs; }
  /// Presses the button as a click does: group handling, then OnClick.
  void Click();

  /// Fired when the button is clicked.
  TNotifyEvent OnClick;

 private:
  bool FFlat = false;
  bool FAllowAllUp = false;
  bool FDown = false;
  std::int32_t FGroupIndex = 0;
  std::int32_t FNumGlyphs = 1;
};

/// A drop-down list to choose one of its items (no typing).
class TComboBox : public TControl {
 public:
  /// Creates a 145 × 23 list owned by AOwner.
  explicit TComboBox(TComponent* AOwner);
  /// Number of items.
  std::int32_t ItemCount() const;
  /// Item index (0-based); an empty text outside the range.
  std::string Item(std::int32_t index) const;
  /// Appends an item.
  void AddItem(const std::string& text);
  /// Removes every item; no item is selected then.
  void ClearItems();
  /// Selected item (0-based) or −1 for none.
  std::int32_t ItemIndex() const;
  /// Selects an item (−1 or an index out of range: none); does not fire OnChange.
  void SetItemIndex(std::int32_t value);
  /// Selects index as the user does and fires OnChange.
  void SelectByUser(std::int32_t index);
  /// Fired when the user selects an item.
  TNotifyEvent OnChange;
};

/// Loads the bitmap compiled into the library as resource name (the resources of the library's
/// components, such as "ZOOMIN" or "CURGEOZOOM"; a library registers its resources before it
/// asks for them). Raises EInvalidGraphic "Resource \"<name>\" not found" when there is no such
/// resource or it is not an image; bmp is unchanged then.
void LoadResourceBitmap(const std::string& name, TBitmap& bmp);

}  // namespace orv
