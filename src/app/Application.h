// The Qt application object of the program: errors escaping an event handler go to the
// application-wide error handler instead of ending the program, and the core's main-thread call
// queue is served by the event loop.
#pragma once

#include <QApplication>
#include <memory>

namespace marten {

class TErrorHandler;
class TMainThreadPump;

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);
  ~TApplication() override;

  // Null: errors are logged only. The handler must outlive its installation.
  void SetErrorHandler(TErrorHandler* handler) { errorHandler_ = handler; }

  bool notify(QObject* receiver, QEvent* event) override;

 private:
  TErrorHandler* errorHandler_ = nullptr;
  std::unique_ptr<TMainThreadPump> pump_;
};

}  // namespace marten
