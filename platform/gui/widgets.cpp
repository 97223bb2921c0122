// TPanel (QFrame), TSpeedButton (QToolButton), TComboBox (QComboBox) and TPopupMenu (QMenu):
// grouping, glyphs, selection, context menus.
#include "platform/gui/widgets.h"

#include "platform/gui/control_p.h"

#include <base/errors.h>

#include <QComboBox>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

namespace orv {

namespace {
// Runs a handler for a signal of the window system: an exception cannot travel through Qt's
// event loop, so it goes to Qt's warning log.
template <typename F>
void GuardedHandler(const char* what, F&& f) {
  // A handler that throws ends like one that returns, so the signal's sender carries on;
  // std::exception types log their what() text and anything else logs a generic line.
  try {
    f();
  } catch (const std::exception& e) {
    qWarning("OrvGeo: error in a handler of %s: %s", what, e.what());
  } catch (...) {
    qWarning("OrvGeo: unknown error in a handler of %s", what);
  }
}

// RequireApplication runs before the QFrame is constructed; autoFillBackground makes the raised
// panel paint its palette background instead of showing its parent through it.
QFrame* NewPanelWidget() {
  detail::RequireApplication();
  auto* f = new QFrame();
  f->setFrameShape(QFrame::Panel);
  f->setFrameShadow(QFrame::Raised);
  f->setAutoFillBackground(true);
  return f;
}
}  // namespace

TPanel::TPanel(TComponent* AOwner) : TControl(AOwner, NewPanelWidget()) { SetBounds(0, 0, 185, 41); }

void TPanel::SetCaption(const std::string& value) {
  FCaption = value;
  // The first call creates a centred label in a margin-free vertical layout that fills the panel;
  // later calls find that label with findChild and only change its text.
  auto* label = Widget()->findChild<QLabel*>();
  if (label == nullptr) {
    label = new QLabel(Widget());
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(Widget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(label);
  }
  label->setText(QString::fromStdString(value));
}

// The comma expression runs RequireApplication before the QToolButton is constructed, because the
// base constructor takes the widget as its argument.
TSpeedButton::TSpeedButton(TComponent* AOwner)
    : TControl(AOwner, (detail::RequireApplication(), new QToolButton())) {
  auto* b = static_cast<QToolButton*>(Widget());
  // Checkable for the down look; the checked state always mirrors Down after a click.
  b->setCheckable(true);
  // Stores this object on its widget, so SetDown can get from a sibling QToolButton back to its
  // TSpeedButton.
  b->setProperty("orvButton", QVariant::fromValue(static_cast<void*>(this)));
  QObject::connect(b, &QToolButton::clicked, b,
                   [this] { GuardedHandler("a speed button", [this] { Click(); }); });
  SetBounds(0, 0, 23, 22);
}

// Clearing the property makes a sibling's SetDown read null for this widget, and the disconnect
// keeps a later click from calling Click on this destroyed object.
TSpeedButton::~TSpeedButton() {
  Widget()->setProperty("orvButton", QVariant());
  QObject::disconnect(Widget(), nullptr, nullptr, nullptr);
}

void TSpeedButton::SetFlat(bool value) {
  FFlat = value;
  static_cast<QToolButton*>(Widget())->setAutoRaise(value);
}

bool TSpeedButton::Enabled() const noexcept { return Widget()->isEnabled(); }
void TSpeedButton::SetEnabled(bool value) { Widget()->setEnabled(value); }

// With group index 0 a button is never down. A down button goes up only with AllowAllUp: in group
// 1 without it, SetDown(false) on the down button returns unchanged. Going down releases the
// group's other buttons under the same parent.
void TSpeedButton::SetDown(bool value) {
  if (FGroupIndex == 0) value = false;
  if (value == FDown) return;
  if (FDown && !FAllowAllUp) return;  // a group without AllowAllUp keeps one button down
  FDown = value;
  static_cast<QToolButton*>(Widget())->setChecked(value);
  if (!value || Parent() == nullptr) return;
  // Release the other buttons of the group that share the parent.
  for (QToolButton* w : Parent()->Widget()->findChildren<QToolButton*>(Qt::FindDirectChildrenOnly)) {
    if (w == Widget()) continue;
    auto* other = static_cast<TSpeedButton*>(w->property("orvButton").value<void*>());
    if (other != nullptr && other->FGroupIndex == FGroupIndex && other->FDown) {
      // Sets the other button's state directly instead of calling its SetDown, so the AllowAllUp
      // rule does not hold it down and no second release pass runs.
      other->FDown = false;
      w->setChecked(false);
    }
  }
}

void TSpeedButton::Click() {
  if (FGroupIndex != 0) {
    if (!FDown) {
      SetDown(true);
    } else if (FAllowAllUp) {
      SetDown(false);
    }
  }
  static_cast<QToolButton*>(Widget())->setChecked(FDown);
  if (OnClick) OnClick(this);
}

// The bottom-left pixel gives the key colour, compared with alpha ignored; matching pixels become
// fully transparent. The strip is cut into numGlyphs equal cells: a 64-pixel strip with 4 glyphs
// gives 16-pixel cells, and only the first two are used, as the normal and disabled images.
void TSpeedButton::SetGlyph(const TBitmap& glyph, std::int32_t numGlyphs) {
  FNumGlyphs = std::clamp(numGlyphs, 1, 4);
  auto* b = static_cast<QToolButton*>(Widget());
  if (glyph.Empty()) {
    b->setIcon(QIcon());
    return;
  }
  QImage img = glyph.Image().convertToFormat(QImage::Format_ARGB32);
  const QRgb key = img.pixel(0, img.height() - 1) | 0xFF000000u;
  for (int y = 0; y < img.height(); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < img.width(); ++x)
      if ((row[x] | 0xFF000000u) == key) row[x] = 0;
  }
  const int w = img.width() / FNumGlyphs;
  QIcon icon;
  icon.addPixmap(QPixmap::fromImage(img.copy(0, 0, w, img.height())), QIcon::Normal);
  if (FNumGlyphs >= 2) icon.addPixmap(QPixmap::fromImage(img.copy(w, 0, w, img.height())), QIcon::Disabled);
  b->setIcon(icon);
  b->setIconSize(QSize(w, img.height()));
}

// OnChange is tied to activated, which Qt emits for a choice by the user; SetItemIndex changes the
// selection without calling OnChange.
TComboBox::TComboBox(TComponent* AOwner) : TControl(AOwner, (detail::RequireApplication(), new QComboBox())) {
  auto* c = static_cast<QComboBox*>(Widget());
  c->setEditable(false);
  QObject::connect(c, &QComboBox::activated, c, [this](int) {
    GuardedHandler("a drop-down list", [this] {
      if (OnChange) OnChange(this);
    });
  });
  SetBounds(0, 0, 145, 23);
}

std::int32_t TComboBox::ItemCount() const { return static_cast<QComboBox*>(Widget())->count(); }

std::string TComboBox::Item(std::int32_t index) const {
  if (index < 0 || index >= ItemCount()) return std::string();
  return static_cast<QComboBox*>(Widget())->itemText(index).toStdString();
}

void TComboBox::AddItem(const std::string& text) {
  auto* c = static_cast<QComboBox*>(Widget());
  // keep is -1 when nothing is selected, so restoring it leaves the list without a selection.
  const int keep = c->currentIndex();
  c->addItem(QString::fromStdString(text));
  c->setCurrentIndex(keep);  // adding to an empty list must not select the new item
}

void TComboBox::ClearItems() { static_cast<QComboBox*>(Widget())->clear(); }

std::int32_t TComboBox::ItemIndex() const { return static_cast<QComboBox*>(Widget())->currentIndex(); }

void TComboBox::SetItemIndex(std::int32_t value) {
  auto* c = static_cast<QComboBox*>(Widget());
  // Any index outside 0..count-1 clears the selection.
  c->setCurrentIndex(value >= 0 && value < c->count() ? value : -1);
}

// Selects as a user would and calls OnChange even when index is already current; an out-of-range
// index does nothing.
void TComboBox::SelectByUser(std::int32_t index) {
  auto* c = static_cast<QComboBox*>(Widget());
  if (index < 0 || index >= c->count()) return;
  c->setCurrentIndex(index);
  if (OnChange) OnChange(this);
}

// ---- TPopupMenu ---------------------------------------------------------------------------------

struct TPopupMenu::Impl {
  // QPointer turns null once the QMenu is deleted, which the checks in Popup, Showing and Close
  // rely on.
  QPointer<QMenu> menu;
  // Each item's handler; separators hold an empty one, so indexes match the menu's actions.
  std::vector<TNotifyEvent> handlers;
};

TPopupMenu::TPopupMenu(TComponent* AOwner)
    : TComponent(AOwner), d(std::make_unique<Impl>()), FSelf(std::make_shared<TPopupMenu* const>(this)) {
  detail::RequireApplication();
  d->menu = new QMenu();
}

// Every connection of the menu and its actions is cut first, so an item triggered later cannot
// reach Click on this destroyed object.
TPopupMenu::~TPopupMenu() {
  FSelf.reset();
  if (d->menu) {
    QMenu* m = d->menu.data();
    QObject::disconnect(m, nullptr, nullptr, nullptr);
    for (QAction* a : m->actions()) QObject::disconnect(a, nullptr, nullptr, nullptr);
    m->hide();
    // A handler of this menu's own item may destroy it: the menu is still on the stack then.
    m->deleteLater();
  }
}

QMenu* TPopupMenu::Menu() const noexcept { return d->menu.data(); }

// Separators count too, so the count and indexes match the menu's actions.
std::int32_t TPopupMenu::ItemCount() const { return static_cast<std::int32_t>(d->handlers.size()); }

std::string TPopupMenu::ItemCaption(std::int32_t index) const {
  if (index < 0 || index >= ItemCount()) return std::string();
  return d->menu->actions().at(index)->text().toStdString();
}

// The lambda captures the index, not the action, and Click looks the handler up again; ClearItems
// followed by new items restarts the numbering at 0.
std::int32_t TPopupMenu::AddItem(const std::string& Caption, TNotifyEvent OnClick) {
  const std::int32_t index = ItemCount();
  QAction* a = d->menu->addAction(QString::fromStdString(Caption));
  d->handlers.push_back(std::move(OnClick));
  QObject::connect(a, &QAction::triggered, a,
                   [this, index] { GuardedHandler("a menu item", [this, index] { Click(index); }); });
  return index;
}

std::int32_t TPopupMenu::AddSeparator() {
  const std::int32_t index = ItemCount();
  d->menu->addSeparator();
  d->handlers.emplace_back();
  return index;
}

void TPopupMenu::ClearItems() {
  d->menu->clear();
  d->handlers.clear();
}

void TPopupMenu::Click(std::int32_t index) {
  // An index left over from items since cleared falls outside the handlers and is ignored.
  if (index < 0 || index >= ItemCount()) return;
  // A copy: the handler may clear the items or destroy the menu.
  const TNotifyEvent handler = d->handlers[static_cast<std::size_t>(index)];
  if (handler) handler(this);
}

void TPopupMenu::Popup(std::int32_t X, std::int32_t Y) {
  // OnPopup runs before the check, so it may fill or clear the items; an empty menu is not shown.
  if (OnPopup) OnPopup(this);
  if (d->menu && !d->menu->actions().isEmpty()) d->menu->popup(QPoint(X, Y));
}

bool TPopupMenu::Showing() const { return d->menu && d->menu->isVisible(); }

void TPopupMenu::Close() {
  if (d->menu) d->menu->hide();
}

void LoadResourceBitmap(const std::string& name, TBitmap& bmp) {
  // Looks the name up under the ":/orvgeo/" resource prefix; an image that cannot be loaded is
  // null, which throws instead of leaving bmp changed.
  QImage img(QStringLiteral(":/orvgeo/") + QString::fromStdString(name));
  if (img.isNull()) throw EInvalidGraphic("Resource \"" + name + "\" not found");
  bmp.SetImage(img);
}

}  // namespace orv
