// TComponent: named objects that own other components and destroy them with themselves.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orv {

/// Base class of the library's components (controls, databases, repositories).
///
/// A component is created with an owner (or none). The owner keeps a list of the components it
/// owns and destroys them, last created first, when it is destroyed itself. A component destroyed
/// before its owner removes itself from the owner's list, so nothing is destroyed twice.
/// Components are neither copyable nor movable: their address is their identity (event senders
/// are `TComponent*`).
class TComponent {
 public:
  /// Creates a component owned by AOwner (null: no owner). The new component is appended to the
  /// owner's list.
  explicit TComponent(TComponent* AOwner = nullptr);
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;
  /// Destroys every owned component (the most recently inserted first), then leaves the owner's list.
  virtual ~TComponent();

  /// The component's name (UTF-8); empty by default. Error messages of components quote it.
  const std::string& Name() const noexcept { return FName; }
  /// Sets the component's name (any text is accepted), then calls NameChanged. When
  /// NameChanged raises an error, the previous name is back in place and the error passes on.
  void SetName(const std::string& value);

  /// The owner given at construction, or null.
  TComponent* Owner() const noexcept { return FOwner; }
  /// Number of components this component owns.
  int ComponentCount() const noexcept { return static_cast<int>(FComponents.size()); }
  /// Owned component at index (0-based, in insertion order); throws std::out_of_range outside
  /// 0..ComponentCount()-1.
  TComponent* Components(int index) const;
  /// Owned component with the given name (exact comparison), or null.
  TComponent* FindComponent(const std::string& name) const noexcept;

  /// Takes ownership of AComponent (removing it from its previous owner first). Null or this
  /// component itself are ignored.
  void InsertComponent(TComponent* AComponent);
  /// Gives up ownership of AComponent without destroying it; it then has no owner.
  void RemoveComponent(TComponent* AComponent) noexcept;

 protected:
  /// Called by SetName after the name has changed. Components that hand their name to parts
  /// they own (for the messages of an engine, say) pass it on here. The default does nothing.
  virtual void NameChanged() {}

 private:
  std::string FName;
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;
};

}  // namespace orv
