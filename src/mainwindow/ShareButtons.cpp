#include "mainwindow/ShareButtons.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <string>

namespace marten {

namespace {

struct TBadge {
  QColor Fill;
  const char* Letters;
};

// A round badge in the service's colour with its initials, drawn here: no brand artwork.
QIcon Badge(const TBadge& badge) {
  QIcon icon;
  for (int size : {20, 40}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(badge.Fill);
    p.drawEllipse(QRectF(0.5, 0.5, size - 1.0, size - 1.0));
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(
        static_cast<int>(size * (std::char_traits<char>::length(badge.Letters) > 1 ? 0.42 : 0.6)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromLatin1(badge.Letters));
    p.end();
    icon.addPixmap(pixmap);
  }
  return icon;
}

const TBadge kBadges[] = {
    {QColor(0x18, 0x77, 0xF2), "f"},  {QColor(0x14, 0x17, 0x1A), "X"},
    {QColor(0x0A, 0x66, 0xC2), "in"}, {QColor(0xFF, 0x45, 0x00), "r"},
    {QColor(0x1F, 0xA8, 0x55), "W"},  {QColor(0x22, 0x9E, 0xD9), "T"},
    {QColor(0x6B, 0x72, 0x80), "@"},
};

}  // namespace

const std::vector<TSharePage>& SharePages() {
  static const std::vector<TSharePage> pages{
      {"btnShareFacebook", QStringLiteral("Facebook"),
       QUrl(QStringLiteral(MARTEN_SHARE_FACEBOOK_URL))},
      {"btnShareX", QStringLiteral("X"), QUrl(QStringLiteral(MARTEN_SHARE_X_URL))},
      {"btnShareLinkedIn", QStringLiteral("LinkedIn"),
       QUrl(QStringLiteral(MARTEN_SHARE_LINKEDIN_URL))},
      {"btnShareReddit", QStringLiteral("Reddit"), QUrl(QStringLiteral(MARTEN_SHARE_REDDIT_URL))},
      {"btnShareWhatsApp", QStringLiteral("WhatsApp"),
       QUrl(QStringLiteral(MARTEN_SHARE_WHATSAPP_URL))},
      {"btnShareTelegram", QStringLiteral("Telegram"),
       QUrl(QStringLiteral(MARTEN_SHARE_TELEGRAM_URL))},
      {"btnShareEmail", QStringLiteral("e-mail"), QUrl(QStringLiteral(MARTEN_SHARE_EMAIL_URL))},
  };
  return pages;
}

TShareButtons::TShareButtons(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pnlShare"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  const auto& pages = SharePages();
  for (size_t i = 0; i < pages.size(); ++i) {
    const TSharePage& page = pages[i];
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(page.Name));
    button->setIcon(Badge(kBadges[i]));
    button->setIconSize(QSize(20, 20));
    button->setAutoRaise(true);
    const QString what = page.Service == QLatin1String("e-mail")
                             ? QStringLiteral("Tell a friend by e-mail")
                             : QStringLiteral("Share on ") + page.Service;
    button->setToolTip(what);
    button->setAccessibleName(what);
    connect(button, &QToolButton::clicked, this,
            [this, url = page.Page] { emit pageRequested(url); });
    layout->addWidget(button);
    Buttons.push_back(button);
  }
}

}  // namespace marten
