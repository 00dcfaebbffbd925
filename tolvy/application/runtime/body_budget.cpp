#include "tolvy/application/runtime/body_budget.hpp"

#include <algorithm>
#include <utility>

namespace tolvy::application {

const std::shared_ptr<bodyBudget>& bodyBudget::process() {
  static const auto* budget = new std::shared_ptr<bodyBudget>(std::make_shared<bodyBudget>(kBodyBudget));
  return *budget;
}

bool bodyBudget::take(size_t n) {
  size_t held = held_.load(std::memory_order_relaxed);
  do {
    if (n > limit_ - held) return false;
  } while (!held_.compare_exchange_weak(held, held + n, std::memory_order_acq_rel, std::memory_order_relaxed));
  return true;
}

budgetShare::budgetShare(budgetShare&& other) noexcept
    : budget_(std::move(other.budget_)), held_(std::exchange(other.held_, 0)) {}

budgetShare& budgetShare::operator=(budgetShare&& other) noexcept {
  if (this != &other) {
    reset();
    budget_ = std::move(other.budget_);
    held_ = std::exchange(other.held_, 0);
  }
  return *this;
}

bool budgetShare::grow(size_t n) {
  if (n == 0) return true;
  if (budget_ && !budget_->take(n)) return false;
  held_ += n;
  return true;
}

void budgetShare::shrink(size_t n) {
  n = std::min(n, held_);
  if (n == 0) return;
  if (budget_) budget_->give(n);
  held_ -= n;
}

void budgetShare::absorb(budgetShare&& other) {
  if (!budget_) budget_ = other.budget_;
  held_ += std::exchange(other.held_, 0);
}

void budgetShare::reset() {
  if (budget_ && held_ > 0) budget_->give(held_);
  held_ = 0;
}

const base::Error& ErrBodyBudgetSpent() {
  static const auto* err =
      new base::Error(base::NewError("runtime endpoint busy: the request bodies it holds are at their limit"));
  return *err;
}

}  // namespace tolvy::application
