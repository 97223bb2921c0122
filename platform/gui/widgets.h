// TPanel, TSpeedButton, TComboBox and TPopupMenu: the child controls of composite components and
// the context menu of a control.
#pragma once

#include <platform/gui/control.h>
#include <platform/gui/graphics.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class QMenu;

namespace orv {

/// A context menu: items with a caption and a click handler, popped up at a screen position.
/// A control shows it on a right click when it is the control's PopupMenu (TCustomControl). Needs
/// a QApplication (EORVError otherwise).
class TPopupMenu : public TComponent {
 public:
  /// Creates an empty menu owned by AOwner (null: the caller owns it).
  explicit TPopupMenu(TComponent* AOwner);
  /// Closes the menu when it is shown and destroys it; controls that show it read it as none.
  ~TPopupMenu() override;

  /// Number of items.
  std::int32_t ItemCount() const;
  /// Caption of item index (0-based); an empty text outside the range.
  std::string ItemCaption(std::int32_t index) const;
  /// Appends an item with Caption (UTF-8; '&' marks the access key) whose choice calls OnClick
  /// with this menu as sender (an empty handler does nothing). Returns the item's index.
  std::int32_t AddItem(const std::string& Caption, TNotifyEvent OnClick = {});
  /// Appends a separator line (counted as an item without caption). Returns its index.
  std::int32_t AddSeparator();
  /// Removes every item.
  void ClearItems();
  /// Chooses item index as the user does: its OnClick runs (an error it raises passes on).
  /// Nothing for an index outside the range or a separator.
  void Click(std::int32_t index);

  /// Fires OnPopup, then shows the menu with its top-left corner at screen position (X, Y) and
  /// returns at once; the menu closes when the user chooses an item or clicks elsewhere. A menu
  /// without items is not shown.
  void Popup(std::int32_t X, std::int32_t Y);
  /// True while the menu is shown.
  bool Showing() const;
  /// Closes the menu when it is shown.
  void Close();
  /// The control that popped the menu up last (null when it was popped up otherwise); valid while
  /// that control lives.
  TComponent* PopupComponent() const noexcept { return FPopupComponent; }
  /// Sets PopupComponent (the control does so before it pops the menu up).
  void SetPopupComponent(TComponent* value) noexcept { FPopupComponent = value; }

  /// Fired before the menu shows, with this menu as sender.
  TNotifyEvent OnPopup;

  /// The Qt menu (platform layer).
  QMenu* Menu() const noexcept;
  /// A handle that expires when the menu is destroyed (for controls that refer to it).
  std::weak_ptr<TPopupMenu* const> Watch() const noexcept { return FSelf; }

 private:
  struct Impl;
  const std::unique_ptr<Impl> d;
  std::shared_ptr<TPopupMenu* const> FSelf;
  TComponent* FPopupComponent = nullptr;
};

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
