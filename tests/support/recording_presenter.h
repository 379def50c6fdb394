// A presenter that records every panel and answers as the test says: by default the first
// button with the values given, like the headless one.
#pragma once

#include "support/Alert.h"

#include <QList>
#include <QThread>

#include <functional>

class RecordingPresenter final : public tq::AlertPresenter {
public:
    RecordingPresenter() { tq::setAlertPresenter(this); }
    ~RecordingPresenter() override { tq::setAlertPresenter(nullptr); }
    RecordingPresenter(const RecordingPresenter &) = delete;
    RecordingPresenter &operator=(const RecordingPresenter &) = delete;

    tq::AlertAnswer runModal(const tq::AlertRequest &request) override
    {
        modal.append(request);
        threads.append(QThread::currentThread());
        tq::AlertAnswer answer = tq::LoggingAlertPresenter().runModal(request);
        if (answerWith)
            answerWith(request, answer);
        return answer;
    }
    void showNonModal(const tq::NonModalAlert &alert, std::function<void(bool)> onButton) override
    {
        nonModal.append(alert);
        threads.append(QThread::currentThread());
        buttons.append(std::move(onButton));
    }

    // Changes the default answer (first button, values as given).
    std::function<void(const tq::AlertRequest &, tq::AlertAnswer &)> answerWith;
    QList<tq::AlertRequest> modal;
    QList<tq::NonModalAlert> nonModal;
    QList<std::function<void(bool)>> buttons;
    QList<QThread *> threads;
};
