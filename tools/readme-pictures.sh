#!/usr/bin/env bash
# Remakes the README's pictures in docs/ from the screenshots the window tests take.
set -euo pipefail
cd "$(dirname "$0")/.."

# test that takes it | its screenshot | the picture in docs/
pictures=(
  "BatchTest.ABatchRunsToItsEndAndOpensTheOutputFolderOnce|batch-list-done|main-window"
  "OutputSettingsTest.ShowsTheProfilesListsAndTheStoredChoices|settings-video|settings-dialog"
  "CropDialogTest.RefreshShowsTheCutPictureWithTheEffects|crop-window|crop-window"
  "WaterMarkDialogTest.ScreenshotOfATextAndAnImageOverThePicture|watermark-editor|watermark-editor"
)

# An existing build keeps its configuration; a fresh clone is set up first.
if [ -f build/build.ninja ]; then
  cmake --build build --target mainwindow_tests dialogs_tests editing_window_tests
else
  ./tools/setup.sh build
fi
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
tests=$(printf '%s\n' "${pictures[@]}" | cut -d'|' -f1 | paste -sd'|')
ctest --test-dir build -R "^($tests)\$" --output-on-failure
mkdir -p docs
for picture in "${pictures[@]}"; do
  IFS='|' read -r _ shot name <<<"$picture"
  cp "build/screenshots/$shot.png" "docs/$name.png"
  echo "docs/$name.png"
done
