#pragma once

#include "console/Picture.h"

#include <QWidget>

namespace vqv {

class Instance;

// frm_Privacy: the privacy notice between the login view's Create Profile button and the console
// in profile-creation mode.
class PrivacyView : public QWidget
{
    Q_OBJECT
public:
    explicit PrivacyView(Instance &instance, QWidget *parent = nullptr);

    Picture *img_bak() const { return m_imgBak; }
    Picture *btn_Proceed() const { return m_proceed.plain; }
    Picture *btn_Proceed_Glow() const { return m_proceed.glow; }

    // The notice as it is drawn on img_bak.
    static QString noticeTitle();
    static QStringList noticeParagraphs();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void proceed();

    Instance &m_instance;
    Picture *m_imgBak = nullptr;
    GlowPair m_proceed;
};

} // namespace vqv
