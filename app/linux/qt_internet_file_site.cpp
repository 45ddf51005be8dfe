/*
 * Places an InternetFile in a Qt widget by putting the widget in as the component's host ahead of
 * its previous host: size requests resize the widget, every other notification passes on to that
 * previous host, and destruction hands the host back.
 */
#include "app/linux/qt_internet_file_site.h"

#include "httpfile/internet_file.h"
#include "platform/qt/text_conversion.h"

namespace kv {

QtInternetFileSite::QtInternetFileSite(const std::shared_ptr<InternetFile>& component,
                                       QWidget* parent)
    : QWidget(parent), component_(component), next_(component->Host()) {
  setObjectName(QStringLiteral("ctlIFile"));
  component->SetHost(this);
  component->Resize();
}

QtInternetFileSite::~QtInternetFileSite() {
  if (const std::shared_ptr<InternetFile> component = component_.lock()) {
    // Hands the host back only if no later site has replaced this one; a component already gone
    // needs nothing.
    if (component->Host() == this) component->SetHost(next_);
  }
}

void QtInternetFileSite::PropertyChanged(const std::string& key) {
  // A null next_ means the component had no host before, so the notification is dropped.
  if (next_ != nullptr) next_->PropertyChanged(key);
}

void QtInternetFileSite::SetHeightTwips(int twips) { resize(width(), TwipsToPixels(twips)); }

void QtInternetFileSite::SetWidthTwips(int twips) { resize(TwipsToPixels(twips), height()); }

void QtInternetFileSite::DownloadComplete() {
  if (next_ != nullptr) next_->DownloadComplete();
}

void QtInternetFileSite::DownloadProgress(std::int32_t lBytesRead) {
  if (next_ != nullptr) next_->DownloadProgress(lBytesRead);
}

void QtInternetFileSite::DownloadError(const std::string& sErrorDescription) {
  if (next_ != nullptr) next_->DownloadError(sErrorDescription);
}

void QtInternetFileSite::DownloadCancelled(std::int32_t lPosition) {
  if (next_ != nullptr) next_->DownloadCancelled(lPosition);
}

void QtInternetFileSite::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // The control's own Resize sets the size back, which resizes again.
  if (sizing_) return;
  sizing_ = true;
  if (const std::shared_ptr<InternetFile> component = component_.lock()) component->Resize();
  sizing_ = false;
}

}  // namespace kv
