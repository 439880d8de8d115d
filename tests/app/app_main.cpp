// The widgets under test need an application object; without a display they run on Qt's offscreen platform.
// It is the reader's own, so that events are delivered under the same guard as in the program.
#include <gtest/gtest.h>

#include "app/common/readerapplication.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  sorvane::TReaderApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
