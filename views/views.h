// The public interface of this layer; later modules declare themselves here.
#pragma once
