# Writes the probe's seed corpus with the ffmpeg program: a few tiny files of common containers
# (a handful of pictures of 32x24, a tenth of a second of sound), small enough for the fuzzer to
# mutate quickly. -DFFMPEG=program -DOUT=folder
file(MAKE_DIRECTORY ${OUT})
set(video "-f lavfi -i testsrc=size=32x24:rate=10:duration=0.3")
set(sound "-f lavfi -i sine=frequency=440:sample_rate=8000:duration=0.1")
set(seeds
  "clip.mkv|${video} ${sound} -c:v mpeg4 -c:a mp2 -ar 16000 -metadata title=seed"
  "clip.mp4|${video} ${sound} -c:v mpeg4 -c:a aac -ac 1"
  "clip.avi|${video} -c:v mjpeg -q:v 20"
  "clip.flv|${video} -c:v flv1"
  "clip.mpg|${video} -c:v mpeg1video -r 25"
  "sound.wav|${sound} -c:a pcm_u8"
  "sound.mp3|${sound} -c:a libmp3lame -b:a 16k"
  "sound.ogg|${sound} -c:a flac -f ogg"
  "picture.png|-f lavfi -i color=red:size=8x8:duration=0.1 -frames:v 1")
foreach(seed ${seeds})
  string(REPLACE "|" ";" parts "${seed}")
  list(GET parts 0 name)
  list(GET parts 1 args)
  separate_arguments(args UNIX_COMMAND "${args}")
  execute_process(COMMAND ${FFMPEG} -y -hide_banner -loglevel error ${args} ${OUT}/${name}
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "ffmpeg could not make the seed ${name}")
  endif()
endforeach()
# A subtitle file, as text.
file(WRITE ${OUT}/subtitles.srt "1\n00:00:00,000 --> 00:00:00,500\nHello\n\n")
