#pragma once

#include <QGridLayout>
#include <QString>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

// One of the form's widgets and the plain Qt widget it measures like, set up alike side by side
// in a grid as a form places them: any hint of ours that is not Qt's lays the form out
// differently.
template <typename Plain, typename Ours>
struct HintPair
{
    using Setup = std::function<void(Plain *)>;

    std::unique_ptr<QWidget> form = std::make_unique<QWidget>();
    Plain *plain = nullptr;
    Ours *ours = nullptr;

    // `args` go to both constructors ahead of the parent.
    template <typename... Args>
    explicit HintPair(const QString &sheet, const Args &...args)
    {
        form->setStyleSheet(sheet);
        auto *grid = new QGridLayout(form.get());
        plain = new Plain(args..., form.get());
        ours = new Ours(args..., form.get());
        grid->addWidget(plain, 0, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(ours, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    }

    void apply(const Setup &setup)
    {
        setup(plain);
        setup(ours);
    }

    void compareHints() const
    {
        QCOMPARE(ours->sizeHint(), plain->sizeHint());
        QCOMPARE(ours->minimumSizeHint(), plain->minimumSizeHint());
    }
};
