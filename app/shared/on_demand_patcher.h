#ifndef KV_APP_SHARED_ON_DEMAND_PATCHER_H_
#define KV_APP_SHARED_ON_DEMAND_PATCHER_H_

#include <functional>
#include <memory>
#include <utility>

#include "platform/patch_component.h"

namespace kv {

// The patch component, made the first time a delta is applied: a run that
// installs nothing never loads the library behind it.
class OnDemandPatcher : public PatchComponent {
 public:
  using Maker = std::function<std::unique_ptr<PatchComponent>()>;
  explicit OnDemandPatcher(Maker make) : make_(std::move(make)) {}

  void Apply(const PatchJob& job) override {
    if (!made_) made_ = make_();
    made_->Apply(job);
  }

 private:
  Maker make_;
  std::unique_ptr<PatchComponent> made_;
};

}  // namespace kv

#endif  // KV_APP_SHARED_ON_DEMAND_PATCHER_H_
