#include "widgets/headless/headless_toolkit.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/standard_streams.h"
#include "widgets/log_lines.h"

namespace widgets {
namespace {

class HeadlessLabel : public TLabel {
 public:
  HeadlessLabel(Bounds bounds, const std::string& caption)
      : bounds_(bounds), caption_(caption) {}
  const std::string& caption() const override { return caption_; }
  void set_caption(const std::string& caption) override { caption_ = caption; }
  Bounds bounds() const override { return bounds_; }

 private:
  Bounds bounds_;
  std::string caption_;
};

class HeadlessButton : public TButton {
 public:
  HeadlessButton(Bounds bounds, const std::string& caption)
      : bounds_(bounds), caption_(caption) {}
  const std::string& caption() const override { return caption_; }
  bool visible() const override { return visible_; }
  void set_visible(bool visible) override { visible_ = visible; }
  Bounds bounds() const override { return bounds_; }

 private:
  Bounds bounds_;
  std::string caption_;
  bool visible_ = true;
};

class HeadlessMemo : public TMemo {
 public:
  explicit HeadlessMemo(Bounds bounds) : bounds_(bounds) {}
  void Append(std::string_view line) override {
    if (!pieces_.empty() && pieces_.back().back() != '\n') Put("\n");
    ForEachLogLine(line, [this](std::string_view part) {
      Put(part);
      Put("\n");
    });
  }
  void Clear() override { pieces_.clear(); }
  std::string Text() const override {
    std::string text;
    for (const std::string& piece : pieces_) text += piece;
    return text;
  }
  Bounds bounds() const override { return bounds_; }

 private:
  // The text is kept in pieces of about kPiece bytes, so that the log of a
  // million records grows without copying what it already holds.
  static constexpr size_t kPiece = size_t{1} << 20;
  void Put(std::string_view bytes) {
    if (bytes.empty()) return;
    if (pieces_.empty() || pieces_.back().size() + bytes.size() > kPiece) {
      pieces_.emplace_back();
      pieces_.back().reserve(std::max(kPiece, bytes.size()));
    }
    pieces_.back().append(bytes);
  }
  Bounds bounds_;
  std::vector<std::string> pieces_;
};

class HeadlessForm : public FormPeer {
 public:
  std::unique_ptr<TLabel> AddLabel(Bounds bounds,
                                   const std::string& caption) override {
    return std::make_unique<HeadlessLabel>(bounds, caption);
  }
  std::unique_ptr<TMemo> AddMemo(Bounds bounds) override {
    return std::make_unique<HeadlessMemo>(bounds);
  }
  std::unique_ptr<TButton> AddButton(Bounds bounds,
                                     const std::string& caption) override {
    return std::make_unique<HeadlessButton>(bounds, caption);
  }
};

}  // namespace

std::unique_ptr<FormPeer> HeadlessToolkit::NewForm(Bounds, const std::string&) {
  return std::make_unique<HeadlessForm>();
}

// Going through Dispatch matters: a std::exception that leaves `activate` comes back to ShowError
// and is written out, instead of leaving Run. There is no loop to end, which is why Quit has
// nothing to do.
void HeadlessToolkit::Run(TApplication& application, FormPeer&,
                          const std::function<void()>& activate) {
  application.Dispatch(activate);
}

void HeadlessToolkit::ShowError(const std::string&, const std::string& text) {
  platform::WriteStreamLine(errors_, text);
}

}  // namespace widgets
