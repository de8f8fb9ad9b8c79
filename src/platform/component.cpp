/*
 * Keeps an ownership tree. Each component registers with its owner when constructed and deletes
 * what it owns when destroyed, so children must be made with new.
 */
#include "component.h"

#include <algorithm>

namespace plat {

TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_) owner_->Insert(this);
}

TComponent::~TComponent() {
  destroying_ = true;
  // Deleting the back child shrinks the vector, so children go last-created first and the loop
  // ends.
  while (!components_.empty()) {
    TComponent* last = components_.back();
    delete last;  // its destructor removes it from components_
  }
  if (owner_) owner_->Remove(this);
}

TComponent* TComponent::FindComponent(const std::string& name) const {
  for (TComponent* c : components_)
    if (c->Name == name) return c;
  return nullptr;
}

void TComponent::LoadDesignTimeValues(const std::function<void()>& apply) {
  loading_ = true;
  // Only directly owned components are marked, not the components they own in turn.
  for (TComponent* c : components_) c->loading_ = true;
  apply();
  for (TComponent* c : components_) {
    c->loading_ = false;
    c->Loaded();
  }
  loading_ = false;
  Loaded();
}

void TComponent::Insert(TComponent* child) { components_.push_back(child); }

void TComponent::Remove(TComponent* child) {
  components_.erase(std::remove(components_.begin(), components_.end(), child), components_.end());
}

}  // namespace plat
