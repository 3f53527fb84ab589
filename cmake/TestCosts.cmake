# The long tests' COST, about their seconds on two cores. A parallel CTest run starts the tests of
# highest cost first. On a fresh clone CTest has no timings of its own and starts them in the
# order they were declared, so a long test declared late ran on alone at the end of the run.
# A cost here stands over CTest's timings of earlier runs, which give the other tests theirs.
# Included by tesk_tests (cmake/Tesk.cmake) in each test folder; the costs are set once the
# folder has declared all its tests.
function(tesk_test_costs)
  set(costs
    windows/tst_windowclose_e2e 39
    assist/tst_aipanel 32
    screen/tst_typeahead_e2e 32
    shell/tst_startup_e2e 25
    login/tst_loginsecret_e2e 25
    login/tst_sshsession 22
    dashboard/tst_chartpages 23
    documents/tst_reports_e2e 20
    protocol/tst_fuzz 19
    login/tst_loginhelp 18
    updater/tst_updater_x11_e2e 17
    style/tst_stylepixmaps 16
    editors/tst_webbrowser 16
    documents/tst_reportexpansion 11
    protocol/tst_hostileinput 15
    screen/tst_formscale_e2e 12
    updater/tst_updaterflow 9
    login/tst_sshwindows_e2e 11
    dashboard/tst_gantt 3
    foundation/tst_settings 12
    assist/tst_toasts 11
    install/tst_installedupdate 14
    editors/tst_editors_x11_e2e 10
    login/tst_loginform 10
    windows/tst_containereventrouter 10
    assist/tst_autocomplete 10
    update/tst_downloadmanager 9
    login/tst_loginmenus 9
    windows/tst_hostingdrag 9
    protocol/tst_frontcalldesktop 8
    shell/tst_crashhandler 1
    windows/tst_visualmaximize 8
    update/tst_sftproads 5
    protocol/tst_transport_e2e 7
    screen/tst_clientlook_e2e 7
    dashboard/tst_ganttdrag 7
    fuzz/settings_kills 7
    windows/tst_containerrouting 6
    screen/tst_modalclose 6
    dashboard/tst_dashboard_e2e 5
    editors/tst_markdowneditor 5
    screen/tst_mainroad_e2e 5
    dashboard/tst_chartsloopback 5
    assist/tst_assist_e2e 5
    dashboard/tst_dashboardview 5
    protocol/tst_transport 5
    assist/tst_fieldhelp 5
    windows/tst_hostinggeometry_e2e 5
    windows/tst_modulecontainerwindows 5
    assist/tst_hilfechat 5
    login/tst_scpconnector 4
    updater/tst_fullbundle 4
    windows/tst_container 4
    protocol/tst_elements 1
    documents/tst_reportgenerator 4
    dashboard/tst_chartwindow_e2e 4
    screen/tst_connectionclose 4
    assist/tst_ai_e2e 4
    style/tst_buttonstyle 4
    shell/tst_webmodule_e2e 4)
  while(costs)
    list(POP_FRONT costs test cost)
    if(TEST ${test})
      set_tests_properties(${test} PROPERTIES COST ${cost})
    endif()
  endwhile()
endfunction()

# At the end of the folder: set_tests_properties reaches the tests of its own folder only.
cmake_language(DEFER CALL tesk_test_costs)
