// TComponent: ownership list handling.
#include <platform/core/component.h>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace orv {

TComponent::TComponent(TComponent* AOwner) {
  if (AOwner) AOwner->InsertComponent(this);
}

TComponent::~TComponent() {
  // Destroy owned components last-inserted first. Each child removes itself from FComponents in
  // its own destructor, so take it out first to keep the loop simple and safe.
  while (!FComponents.empty()) {
    TComponent* child = FComponents.back();
    FComponents.pop_back();
    child->FOwner = nullptr;
    delete child;
  }
  if (FOwner) FOwner->RemoveComponent(this);
}

void TComponent::SetName(const std::string& value) {
  std::string previous = std::exchange(FName, value);
  try {
    NameChanged();
  } catch (...) {
    FName = std::move(previous);
    throw;
  }
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount())
    throw std::out_of_range("Component index out of range: " + std::to_string(index));
  return FComponents[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(const std::string& name) const noexcept {
  for (TComponent* c : FComponents)
    if (c->FName == name) return c;
  return nullptr;
}

void TComponent::InsertComponent(TComponent* AComponent) {
  if (!AComponent || AComponent == this || AComponent->FOwner == this) return;
  // Refuse to create an ownership cycle (which would destroy a component twice).
  for (TComponent* o = FOwner; o; o = o->FOwner)
    if (o == AComponent) throw std::invalid_argument("A component cannot own one of its owners");
  FComponents.push_back(AComponent);
  if (AComponent->FOwner) AComponent->FOwner->RemoveComponent(AComponent);
  AComponent->FOwner = this;
}

void TComponent::RemoveComponent(TComponent* AComponent) noexcept {
  if (!AComponent || AComponent->FOwner != this) return;
  auto it = std::find(FComponents.begin(), FComponents.end(), AComponent);
  if (it != FComponents.end()) FComponents.erase(it);
  AComponent->FOwner = nullptr;
}

}  // namespace orv
