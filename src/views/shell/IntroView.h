#pragma once

#include <QCoroTask>
#include <QWidget>

namespace vqv {

class Instance;
class MoviePlayer;

// frm_Intro: the first view. Loading it runs the single-instance guard and resolves the install
// layout; activating it plays the intro movie and hands over to the login view.
class IntroView : public QWidget
{
    Q_OBJECT
public:
    explicit IntroView(Instance &instance, QWidget *parent = nullptr);
    ~IntroView() override;

    // The guard, then the install layout. False when another copy runs: the view must not show.
    bool load();
    // Plays the movie unless "-i" is in the command line or there is no movie, at most
    // MaximumMovieSeconds, then hands over to the login view.
    QCoro::Task<> activate();
    // Shows the login view and closes this one; once only.
    void handOver();

    MoviePlayer *Shock1() const { return m_shock1; }

    static constexpr double MaximumMovieSeconds = 30;
    static constexpr double PollSeconds = 0.05;

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Instance &m_instance;
    MoviePlayer *m_shock1 = nullptr;
    bool m_handedOver = false;
};

} // namespace vqv
