#include "app/ScriptedServices.h"

namespace marten {

TMessageAnswer TScriptedMessages::Show(const TMessage& message) {
  Shown.push_back(message);
  if (Answerer) return Answerer(message);
  if (message.Buttons == mbOk) return maOk;
  if (Answers.empty()) return maNo;
  const TMessageAnswer answer = Answers.front();
  Answers.pop_front();
  return answer;
}

std::vector<std::string> TScriptedMessages::Texts() const {
  std::vector<std::string> texts;
  for (const TMessage& m : Shown) texts.push_back(m.Text);
  return texts;
}

QStringList TScriptedDialogs::OpenFiles(QWidget*, const QString& caption,
                                        const std::vector<TFileFilter>& filters) {
  ++OpenCount;
  LastCaption = caption;
  LastFilters = filters;
  if (Selections.empty()) return {};
  QStringList selection = Selections.front();
  Selections.pop_front();
  return selection;
}

QString TScriptedDialogs::OpenFile(QWidget* parent, const QString& caption,
                                   const std::vector<TFileFilter>& filters) {
  const QStringList selection = OpenFiles(parent, caption, filters);
  return selection.isEmpty() ? QString() : selection.front();
}

QString TScriptedFolders::Choose(QWidget*, const QString& current) {
  ++ChooseCount;
  LastCurrent = current;
  if (Answers.empty()) return {};
  QString answer = Answers.front();
  Answers.pop_front();
  return answer;
}

}  // namespace marten
