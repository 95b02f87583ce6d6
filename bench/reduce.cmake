# A true-colour photo reduced to 256 colours next to libjpeg's two-pass quantizer.
quarrow_bench(reduce true_colour_reduce.cpp LIBS JPEG::JPEG)
