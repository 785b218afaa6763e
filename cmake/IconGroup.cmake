# Writes the executable's icon group as a resource statement, from the six
# PNG images:  cmake -DICON_DIR=resources -DOUTPUT=icon_group.rc -P IconGroup.cmake
#
# The group is an icon directory (three 16-bit words: reserved 0, type 1,
# count) followed by one 14-byte entry per image:
#   width, height (one byte each; 256 is written 0), colour count 0, reserved 0,
#   planes 1 (16 bits), bits per pixel 32 (16 bits), image bytes (32 bits),
#   resource ID (16 bits)
# e.g. the 16-pixel image of 1234 bytes stored as icon 2:
#   0x1010, 0x0000, 0x0001, 0x0020, 1234L, 0x0002
# CMake cannot write NUL bytes, so the words go out as the resource compiler's
# raw data block, which it stores byte for byte (little-endian words).
# Each image is checked to be a PNG of its size with 8-bit RGBA colour.
cmake_minimum_required(VERSION 3.25)

set(sizes 16 32 48 64 128 256)
list(LENGTH sizes count)
set(lines "  0x0000, 0x0001, ${count},\n")
set(id 2)
foreach(size ${sizes})
  set(image "${ICON_DIR}/icon-${size}.png")
  if(NOT EXISTS "${image}")
    message(FATAL_ERROR "Icon image missing: ${image}")
  endif()
  # Signature (8 bytes), IHDR length and type (8), width (4), height (4),
  # bit depth (1), colour type (1; 6 = RGBA).
  file(READ "${image}" head LIMIT 26 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 24 8 chunk)
  string(SUBSTRING "${head}" 32 8 widthHex)
  string(SUBSTRING "${head}" 40 8 heightHex)
  string(SUBSTRING "${head}" 48 4 depthAndColour)
  math(EXPR width "0x${widthHex}")
  math(EXPR height "0x${heightHex}")
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT chunk STREQUAL "49484452")
    message(FATAL_ERROR "${image} is not a PNG image")
  endif()
  if(NOT width EQUAL size OR NOT height EQUAL size OR NOT depthAndColour STREQUAL "0806")
    message(FATAL_ERROR "${image} must be ${size}x${size} with 8-bit RGBA colour (it is ${width}x${height}, "
                        "depth and colour type ${depthAndColour})")
  endif()
  file(SIZE "${image}" bytes)
  if(size EQUAL 256)
    set(side 0)
  else()
    set(side ${size})
  endif()
  math(EXPR sides "${side} * 256 + ${side}" OUTPUT_FORMAT HEXADECIMAL)
  string(APPEND lines "  ${sides}, 0x0000, 0x0001, 0x0020, ${bytes}L, ${id},\n")
  math(EXPR id "${id} + 1")
endforeach()
string(REGEX REPLACE ",\n$" "\n" lines "${lines}")

set(text "// The icon group, made from the images by cmake/IconGroup.cmake.\n1 14\nBEGIN\n${lines}END\n")
# Rewritten only when it changes, so that an unchanged group compiles nothing.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
  if(old STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
