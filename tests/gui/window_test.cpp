/*
 * Checks that a freshly shown main window carries its caption, a fixed 792×524 size and no
 * maximise button.
 */
#include "TForm1.h"

#include <gtest/gtest.h>

TEST(Window, OpensWithItsCaptionAndFixedClientSize)
{
    TForm1 form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Morvel"));
    EXPECT_EQ(form.size(), QSize(792, 524));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}
