// The component model: owned components, names, and design-time values that
// are applied after construction and followed by one loading-finished
// notification per component.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace plat {

class TComponent;

// Events: nullable callbacks with the sender first; answers by reference.
using TNotifyEvent = std::function<void(TComponent* sender)>;

class TComponent {
 public:
  explicit TComponent(TComponent* owner);
  virtual ~TComponent();  // destroys the owned components, last created first
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return owner_; }
  const std::vector<TComponent*>& Components() const { return components_; }
  TComponent* FindComponent(const std::string& name) const;

  std::string Name;

  // True while a form description is being applied: setters that would act
  // (a connection opening, say) only record the value until Loaded().
  bool Loading() const { return loading_; }
  bool Destroying() const { return destroying_; }

  // Applies design-time values: marks this component and everything it owns
  // as loading, runs `apply`, then tells each component, in creation order
  // and this one last, that loading has finished.
  void LoadDesignTimeValues(const std::function<void()>& apply);

 protected:
  // The loading-finished notification.
  virtual void Loaded() {}

 private:
  void Insert(TComponent* child);
  void Remove(TComponent* child);

  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  bool loading_ = false;
  bool destroying_ = false;
};

}  // namespace plat
