#ifndef KV_APP_LINUX_QT_INTERNET_FILE_SITE_H_
#define KV_APP_LINUX_QT_INTERNET_FILE_SITE_H_

#include <QWidget>
#include <memory>

#include "platform/ui/internet_file_host.h"

namespace kv {

class InternetFile;

// The place an InternetFile occupies on a Qt form: a 38 x 38 pixel widget
// (570 x 570 twips) that snaps back to that size whatever it is resized to.
// It sizes the control and hands every other notification on to the host
// the component had before.
class QtInternetFileSite : public QWidget, public InternetFileHost {
 public:
  QtInternetFileSite(const std::shared_ptr<InternetFile>& component, QWidget* parent);
  ~QtInternetFileSite() override;

  void PropertyChanged(const std::string& key) override;
  void SetHeightTwips(int twips) override;
  void SetWidthTwips(int twips) override;
  void DownloadComplete() override;
  void DownloadProgress(std::int32_t lBytesRead) override;
  void DownloadError(const std::string& sErrorDescription) override;
  void DownloadCancelled(std::int32_t lPosition) override;

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  std::weak_ptr<InternetFile> component_;
  InternetFileHost* next_;
  bool sizing_ = false;
};

}  // namespace kv

#endif  // KV_APP_LINUX_QT_INTERNET_FILE_SITE_H_
