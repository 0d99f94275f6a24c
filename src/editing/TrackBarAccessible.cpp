/*
 * Lets assistive technology read a TTrackBar2 as a slider. Each bar gets an accessible object
 * whose value is its lower thumb position, from Min to Max in steps of 1, and setting the value
 * moves that thumb.
 */
#include "editing/TrackBarAccessible.h"

#include <QAccessible>
#include <QAccessibleWidget>

#include "editing/TrackBar2.h"

namespace marten {

namespace {

class TTrackBarAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit TTrackBarAccessible(TTrackBar2* bar) : QAccessibleWidget(bar, QAccessible::Slider) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    // Hands out the value interface this object also implements, so readers can query and set the
    // position.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return QString::number(Bar()->PositionL());
    return QAccessibleWidget::text(kind);
  }
  QVariant currentValue() const override { return Bar()->PositionL(); }
  // Goes through SetPositionL, so the value is constrained as any position set is.
  void setCurrentValue(const QVariant& value) override { Bar()->SetPositionL(value.toInt()); }
  QVariant maximumValue() const override { return Bar()->Max(); }
  QVariant minimumValue() const override { return Bar()->Min(); }
  QVariant minimumStepSize() const override { return 1; }

 private:
  TTrackBar2* Bar() const { return static_cast<TTrackBar2*>(widget()); }
};

QAccessibleInterface* TrackBarFactory(const QString&, QObject* object) {
  // Returns null for other objects, so other installed factories or the default handling can
  // answer for them.
  if (auto* bar = qobject_cast<TTrackBar2*>(object)) return new TTrackBarAccessible(bar);
  return nullptr;
}

}  // namespace

void InstallTrackBarAccessibility() {
  // The static local's initializer runs only once per process, so repeated calls register the
  // factory once.
  static const bool installed = [] {
    QAccessible::installFactory(TrackBarFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace marten
