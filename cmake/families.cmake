# The library's families and the families each one uses: the one place where
# the library's inner structure is written down.
#
# Each family is an object library of its own. Its sources see the public
# headers, their own folder and the folders of the families named after USES,
# and nothing else: the include root of a family is a folder of links made at
# configure time (build/family-view/<family>/), so an include of an undeclared
# family fails to compile. The family_links test checks calls the same way,
# with the symbols of the object files. QX_FAMILIES builds the named families
# with everything they use.

qx_declare_family(common)
qx_declare_family(frame  USES common)
qx_declare_family(msg    USES common)
qx_declare_family(chain  USES common)
qx_declare_family(date   USES common msg)
qx_declare_family(db     USES common msg)
qx_declare_family(proc   USES common)
qx_declare_family(rdw    USES common msg)
qx_declare_family(report USES common frame)
qx_declare_family(sds    USES common)
qx_declare_family(sig    USES common chain frame msg)
qx_declare_family(text   USES common)
