#pragma once
// Classes whose state is in the open, beside what the check of public data members leaves alone.

namespace sample {

// A plain value struct: left alone.
struct TPoint {
  int x = 0;
  int y = 0;
  bool operator==(const TPoint&) const = default;
  int sum() const { return x + y; }
};

class TCounter {
 public:
  static constexpr int kLimit = 3;
  void add() { ++count; }
  int count = 0;

 private:
  int hidden_ = 0;
};

class TPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TPanel(QWidget* parent = nullptr, int columns = {});
  QPushButton* button = nullptr;

 signals:
  void chosen(int index);

 private:
  QLabel* label_ = nullptr;
};

// A struct with behaviour is a class like any other.
struct TRecorder {
  void record(int value);
  std::vector<int> values{};
};

}  // namespace sample
