# The release public key as the client reads it: base64 of 32 bytes, spaces ignored. An Ed25519
# point of small order would let anyone sign releases without the private key, and the client
# never verifies against one (nor against a point not encoded as RFC 8032 asks); a build that
# names one is refused at configure time.

# The hexadecimal of the 32 bytes that text holds, or "" when it is not base64 of 32 bytes.
function(orvane_release_key_bytes text out)
  string(REPLACE " " "" compact "${text}")
  if(NOT compact MATCHES "^[A-Za-z0-9+/]+=?$")
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  string(REGEX REPLACE "=$" "" digits "${compact}")
  string(LENGTH "${digits}" length)
  if(NOT length EQUAL 43)
    set(${out} "" PARENT_SCOPE)
    return()
  endif()
  set(alphabet "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/")
  set(hex "")
  set(buffer 0)
  set(bits 0)
  math(EXPR last "${length} - 1")
  foreach(i RANGE ${last})
    string(SUBSTRING "${digits}" ${i} 1 digit)
    string(FIND "${alphabet}" "${digit}" value)
    math(EXPR buffer "(${buffer} << 6) | ${value}")
    math(EXPR bits "${bits} + 6")
    if(bits GREATER_EQUAL 8)
      math(EXPR bits "${bits} - 8")
      math(EXPR byte "(${buffer} >> ${bits}) & 255" OUTPUT_FORMAT HEXADECIMAL)
      math(EXPR buffer "${buffer} & ((1 << ${bits}) - 1)")
      string(REPLACE "0x" "" byte "${byte}")
      string(LENGTH "${byte}" digits_of_byte)
      if(digits_of_byte EQUAL 1)
        set(byte "0${byte}")
      endif()
      string(APPEND hex "${byte}")
    endif()
  endforeach()
  string(TOLOWER "${hex}" hex)
  set(${out} "${hex}" PARENT_SCOPE)
endfunction()

# Why the 32 bytes (in hexadecimal) are no key to trust, or "" when they are one.
function(orvane_release_key_problem hex out)
  set(small_order
    0100000000000000000000000000000000000000000000000000000000000000
    ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f
    0000000000000000000000000000000000000000000000000000000000000000
    0000000000000000000000000000000000000000000000000000000000000080
    26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc05
    26e8958fc2b227b045c3f489f2ef98f0d5dfac05d3c63339b13802886d53fc85
    c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac037a
    c7176a703d4dd84fba3c0b760d10670f2a2053fa2c39ccc64ec7fd7792ac03fa)
  string(REPEAT "ff" 30 ones)
  string(REPEAT "00" 30 zeros)
  if(hex IN_LIST small_order)
    set(${out} "a point of small order, for which signatures can be made without the private key" PARENT_SCOPE)
  elseif(hex MATCHES "^(e[d-f]|f[0-9a-f])${ones}(7f|ff)$" OR hex STREQUAL "01${zeros}80" OR hex STREQUAL "ec${ones}ff")
    # y of p = 2^255 - 19 or more, or x = 0 with its sign bit set: not a point as RFC 8032 decodes it.
    set(${out} "not an Ed25519 point as RFC 8032 encodes one" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()
