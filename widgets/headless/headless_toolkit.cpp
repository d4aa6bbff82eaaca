/*
 * Keeps labels, buttons and memos as plain values in memory and draws nothing. The form holds no
 * state of its own: it makes each widget and hands over ownership at once. Running a form
 * dispatches its activation once and returns, and errors end up as lines on the stream the toolkit
 * was given.
 */
#include "widgets/headless/headless_toolkit.h"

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
  // Each part ends in "\n", so "a\r\nb" is stored as "a\nb\n" and an empty line as a single "\n".
  // Only CR LF splits; a lone CR or LF stays in the text as it is.
  void Append(std::string_view line) override {
    if (!text_.empty() && text_.back() != '\n') text_ += '\n';
    ForEachLogLine(line, [this](std::string_view part) {
      text_.append(part);
      text_ += '\n';
    });
  }
  void Clear() override { text_.clear(); }
  std::string Text() const override { return text_; }
  Bounds bounds() const override { return bounds_; }

 private:
  Bounds bounds_;
  std::string text_;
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
