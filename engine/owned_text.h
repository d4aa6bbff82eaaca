// OwnedText: a text together with whatever owns its bytes, so that the
// engine takes a std::string or the file layer's buffer as read alike,
// without a copy. The owner is any movable type that is a string_view or
// gives one through view(). The bytes stay where they are for as long as
// the OwnedText lives, however often it is moved. Only moved, never copied.
// Taking an owner throws std::bad_alloc when memory runs out.

#ifndef ENGINE_OWNED_TEXT_H_
#define ENGINE_OWNED_TEXT_H_

#include <concepts>
#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

namespace engine {

class OwnedText {
 public:
  OwnedText() = default;
  // Implicit, so that a std::string is passed as it is.
  template <typename Owner>
    requires(!std::same_as<std::remove_cvref_t<Owner>, OwnedText>)
  OwnedText(Owner owner) {
    auto held = std::make_unique<Held<Owner>>(std::move(owner));
    if constexpr (std::is_convertible_v<const Owner&, std::string_view>) {
      view_ = held->owner;
    } else {
      view_ = held->owner.view();
    }
    held_ = std::move(held);
  }
  OwnedText(OwnedText&& other) noexcept
      : held_(std::move(other.held_)), view_(std::exchange(other.view_, {})) {}
  OwnedText& operator=(OwnedText&& other) noexcept {
    held_ = std::move(other.held_);
    view_ = std::exchange(other.view_, {});
    return *this;
  }

  std::string_view view() const { return view_; }
  // Drops the first `count` bytes (at most all) without moving the rest.
  void DropFront(size_t count) {
    view_.remove_prefix(count < view_.size() ? count : view_.size());
  }

 private:
  struct Holder {
    virtual ~Holder() = default;
  };
  template <typename T>
  struct Held : Holder {
    explicit Held(T taken) : owner(std::move(taken)) {}
    T owner;
  };

  std::unique_ptr<Holder> held_;
  std::string_view view_;
};

}  // namespace engine

#endif  // ENGINE_OWNED_TEXT_H_
