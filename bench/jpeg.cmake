# JPEG decoding to 256 colours next to libjpeg doing the same quantized decode in-process.
quarrow_bench(jpeg jpeg_decode.cpp LIBS JPEG::JPEG)
